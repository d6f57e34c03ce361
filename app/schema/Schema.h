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

} // namespace schema
