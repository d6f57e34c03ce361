-- Demo data: one operator, a call server on this machine and enough rows that
-- every window shows something. Loaded after vanto.sql and vantodata.sql.
SET NAMES utf8mb4;

USE vanto;
INSERT INTO server (scode, ip, company) VALUES (1, '127.0.0.1', '데모 콜센터');
INSERT INTO manager (user, password, scode) VALUES ('demo', 'demo1234', 1);

USE vantodata;
INSERT INTO cnt (admin, started, caller, player, activeJob, mentFileName,
                 callTimeout, limitedTime, delayTime, validTime)
VALUES ('1234', 0, '01041230007', '01052310012', '', '', 25, 20, 0, 10);

INSERT INTO cnt2 (admin) VALUES ('1234');

INSERT INTO result (Id, item) VALUES
  (1, '상담신청'), (2, '관심있음'), (3, '재통화'), (4, '거절'), (5, '결번'), (6, '부재');
INSERT INTO result2 (Id, item) VALUES
  (1, '계약'), (2, '방문예약'), (3, '자료발송'), (4, '보류'), (5, '거절'), (6, '기타');

INSERT INTO job (Id, subject, lastdate, actived, nextdb) VALUES
  (1, '12월 카드 안내', NOW() - INTERVAL 2 DAY, 1, 2),
  (2, '12월 카드 재통화', NOW() - INTERVAL 2 DAY, 0, 0),
  (3, '보험 리모델링', NOW() - INTERVAL 5 DAY, 0, 0),
  (4, '신규 가입 이벤트', NOW() - INTERVAL 9 DAY, 0, 0),
  (5, '휴면 고객', NULL, 0, 0),
  (6, '', NULL, 0, 0),
  (7, '', NULL, 0, 0),
  (8, '', NULL, 0, 0),
  (9, '', NULL, 0, 0),
  (10, '', NULL, 0, 0);

-- Call lists: jobs 1 to 4 with numbers, some of them already dialled.
INSERT INTO calldata (jobIndex, number, infor1, infor2, infor3, infor4, called, callcnt, result)
SELECT j.seq,
       CONCAT('010', LPAD(j.seq * 10000000 + n.seq * 37 % 10000000, 8, '0')),
       CONCAT('고객', n.seq), IF(n.seq % 2 = 0, '서울', '부산'), '', '',
       IF(n.seq <= 400 AND j.seq <> 1, 1, IF(j.seq = 1 AND n.seq <= 150, 1, 0)),
       IF(n.seq <= 400 AND j.seq <> 1, 1, IF(j.seq = 1 AND n.seq <= 150, 1, 0)),
       IF((n.seq <= 400 AND j.seq <> 1) OR (j.seq = 1 AND n.seq <= 150), 1 + (n.seq * 7) % 6, 0)
FROM seq_1_to_4 j JOIN seq_1_to_2000 n;

INSERT INTO inhibit (number, regDate, count)
SELECT CONCAT('010', LPAD(2 * 10000000 + seq * 37 % 10000000, 8, '0')), CURDATE() - INTERVAL seq DAY, seq % 4
FROM seq_1_to_40;

-- Agent phones: codes 01 to 06, job 1 and the shared job.
INSERT INTO user (ucode, name, phone, jobIndex, enabled, denyring, extension, actstatus,
                  changetime, count, connect) VALUES
  ('01', '김민지', '01020001001', 1, 1, 0, '101', 1, CURTIME() - INTERVAL 300 SECOND, 12, 8),
  ('02', '이서준', '01020001002', 1, 1, 0, '102', 4, CURTIME() - INTERVAL 45 SECOND, 9, 6),
  ('03', '박지우', '01020001003', 0, 1, 0, '103', 1, CURTIME() - INTERVAL 20 SECOND, 15, 11),
  ('04', '최예린', '01020001004', 0, 1, 0, '104', 5, CURTIME() - INTERVAL 900 SECOND, 4, 2),
  ('05', '정하준', '01020001005', 2, 0, 0, '105', 0, NULL, 0, 0),
  ('06', '강도윤', '0212345678', 3, 1, 1, '106', 0, NULL, 0, 0);

INSERT INTO user2 (ucode, name, phone, enabled, distribute) VALUES
  ('A1', '한지민', '01030001001', 1, 1), ('A2', '오세훈', '01030001002', 1, 1),
  ('A3', '윤아름', '01030001003', 1, 0), ('A4', '서지훈', '01030001004', 1, 1);

-- Connected-call history of the last days.
INSERT INTO called (date, time, number, phone, ucode, calltime, waittime, played, stopped, result)
SELECT CURDATE() - INTERVAL (seq % 5) DAY,
       SEC_TO_TIME(32400 + (seq * 97) % 30000),
       CONCAT('010', LPAD(10000000 + seq * 37 % 10000000, 8, '0')),
       '0215880000',
       LPAD(1 + seq % 4, 2, '0'),
       10 + (seq * 13) % 170, (seq * 7) % 30, 1, IF(seq % 3 = 0, 0, 1), 1 + seq % 6
FROM seq_1_to_300;

-- Leads (dbtype 0) and callback requests (dbtype 1).
INSERT INTO admit (dbtype, date, time, number, infor1, infor2, infor3, user, result1, ucode,
                   result2, count, note, done, extension, callee, duration)
SELECT IF(seq % 4 = 0, 1, 0),
       CURDATE() - INTERVAL (seq % 3) DAY,
       SEC_TO_TIME(32400 + (seq * 211) % 30000),
       CONCAT('010', LPAD(30000000 + seq * 53 % 10000000, 8, '0')),
       CONCAT('고객', seq), IF(seq % 2 = 0, '서울', '경기'), '카드',
       LPAD(1 + seq % 4, 2, '0'), 1 + seq % 4,
       IF(seq % 3 = 0, 'A1', ''), IF(seq % 3 = 0, 1 + seq % 5, 0), seq % 3,
       IF(seq % 5 = 0, '재통화 요청', ''), IF(seq % 6 = 0, 1, 0),
       IF(seq % 8 = 0, '101', ''), '0215880000', 20 + seq % 90
FROM seq_1_to_40;

INSERT INTO mentFile (fileName, size, dateTime, actived) VALUES
  ('card_dec.wav', 482304, NOW() - INTERVAL 3 DAY, 1),
  ('insurance.wav', 391168, NOW() - INTERVAL 10 DAY, 0);
INSERT INTO mentFile (fileName, size, dateTime, actived) VALUES
  ('loan_guide.mp3', 1250874, NOW() - INTERVAL 1 DAY - INTERVAL 5 HOUR, 0),
  ('survey_2024.wav', 960044, NOW() - INTERVAL 20 DAY, 0),
  ('event_notice.mp3', 713422, NOW() - INTERVAL 2 HOUR, 0);

-- Today's per-minute counters from 08:00 up to the current minute.
INSERT INTO callCnt (Id, r00, r01, r02, r03, r04, r001, r002, r003, r004,
                     r011, r012, r013, r014, r090, r100, r110, r120)
SELECT seq,
       20 + seq % 11, 6 + seq % 5, 3 + seq % 4, 8 + seq % 6, 1 + seq % 3,
       9 + seq % 5, 6 + seq % 4, 4 + seq % 3, 1 + seq % 2,
       seq % 2, seq % 3 = 0, 0, 0,
       5 + seq % 4, seq % 2, 1, 0
FROM seq_1_to_960
WHERE seq <= TRUNCATE((TIME_TO_SEC(CURTIME()) - 28800) / 60, 0) + 1;
