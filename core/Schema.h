#pragma once

// Table and column names of the directory database `vanto` and the call server's
// database `vantodata`, as the statements and field lookups spell them.

#include <QLatin1StringView>

namespace schema {

using Name = QLatin1StringView;

inline constexpr Name directoryDatabase {"vanto"};
inline constexpr Name serverDatabase {"vantodata"};

namespace server {
inline constexpr Name ip {"ip"};
inline constexpr Name scode {"scode"};
inline constexpr Name company {"company"};
} // namespace server

// The single row of live state and operating settings.
namespace cnt {
inline constexpr Name table {"cnt"};
inline constexpr Name admin {"admin"};
inline constexpr Name started {"started"};
inline constexpr Name caller {"caller"};
inline constexpr Name player {"player"};
inline constexpr Name activeJob {"activeJob"};
inline constexpr Name mentFileName {"mentFileName"};
inline constexpr Name callTimeout {"callTimeout"};
inline constexpr Name limitedTime {"limitedTime"};
inline constexpr Name delayTime {"delayTime"};
inline constexpr Name validTime {"validTime"};
} // namespace cnt

// Per-minute counters: row n is the minute ending n minutes after 08:00.
namespace callCnt {
inline constexpr Name table {"callCnt"};
inline constexpr Name id {"Id"};
inline constexpr Name placed {"r00"};
inline constexpr Name connected {"r01"};
inline constexpr Name valid {"r02"};
inline constexpr Name absent {"r03"};
inline constexpr Name contact {"r04"};
inline constexpr int firstMinuteSecond = 8 * 3600;
} // namespace callCnt

namespace common {
inline constexpr Name id {"Id"};
} // namespace common

// The longest texts the columns that windows write hold, in characters.
namespace length {
inline constexpr int jobSubject = 64; // job.subject
inline constexpr int agentName = 64; // user.name and user2.name
inline constexpr int agentPhone = 20; // user.phone and user2.phone
inline constexpr int agentExtension = 16; // user.extension
inline constexpr int admin = 32; // cnt.admin and cnt2.admin
inline constexpr int resultCaption = 32; // result2.item
inline constexpr int inhibitNumber = 32; // inhibit.number
} // namespace length

} // namespace schema
