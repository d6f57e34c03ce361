-- Call-server database. The call server owns it; the console reads it and edits
-- jobs, call lists, the do-not-call list, agents and the operating settings.
CREATE DATABASE IF NOT EXISTS vantodata DEFAULT CHARACTER SET euckr COLLATE euckr_korean_ci;
USE vantodata;

DROP VIEW IF EXISTS callback;
DROP VIEW IF EXISTS callcnt;
DROP TABLE IF EXISTS cnt, callCnt, job, calldata, inhibit, user, user2, admit, called,
  result, result2, cnt2, mentFile;

-- The single row of live state and operating settings.
CREATE TABLE cnt (
  Id           INT NOT NULL AUTO_INCREMENT,
  admin        VARCHAR(32) NOT NULL DEFAULT '',
  started      TINYINT NOT NULL DEFAULT 0,
  caller       VARCHAR(64) NOT NULL DEFAULT '',
  player       VARCHAR(64) NOT NULL DEFAULT '',
  activeJob    VARCHAR(64) NOT NULL DEFAULT '',
  mentFileName VARCHAR(128) NOT NULL DEFAULT '',
  callTimeout  INT NOT NULL DEFAULT 25,
  limitedTime  INT NOT NULL DEFAULT 20,
  delayTime    INT NOT NULL DEFAULT 0,
  validTime    INT NOT NULL DEFAULT 10,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Per-minute counters: row n is the minute ending n minutes after 08:00.
-- One table holds both the dashboard's columns (r00..r04) and the per-carrier
-- columns (r001..r120); the view `callcnt` below gives the second spelling on a
-- server that tells table names apart by case.
CREATE TABLE callCnt (
  Id   INT NOT NULL,
  r00  INT NOT NULL DEFAULT 0,
  r01  INT NOT NULL DEFAULT 0,
  r02  INT NOT NULL DEFAULT 0,
  r03  INT NOT NULL DEFAULT 0,
  r04  INT NOT NULL DEFAULT 0,
  r001 INT NOT NULL DEFAULT 0,
  r002 INT NOT NULL DEFAULT 0,
  r003 INT NOT NULL DEFAULT 0,
  r004 INT NOT NULL DEFAULT 0,
  r011 INT NOT NULL DEFAULT 0,
  r012 INT NOT NULL DEFAULT 0,
  r013 INT NOT NULL DEFAULT 0,
  r014 INT NOT NULL DEFAULT 0,
  r090 INT NOT NULL DEFAULT 0,
  r100 INT NOT NULL DEFAULT 0,
  r110 INT NOT NULL DEFAULT 0,
  r120 INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE VIEW callcnt AS
  SELECT Id, r00, r01, r02, r03, r04, r001, r002, r003, r004, r011, r012, r013, r014,
         r090, r100, r110, r120
  FROM callCnt;

-- Campaign jobs.
CREATE TABLE job (
  Id       INT NOT NULL AUTO_INCREMENT,
  subject  VARCHAR(64) NOT NULL DEFAULT '',
  lastdate DATETIME NULL DEFAULT NULL,
  actived  TINYINT NOT NULL DEFAULT 0,
  nextdb   INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- The numbers to call, per job. `number` stands before infor1..infor4: the bulk
-- import fills columns in the table's own order.
CREATE TABLE calldata (
  Id       INT NOT NULL AUTO_INCREMENT,
  jobIndex INT NOT NULL DEFAULT 0,
  number   VARCHAR(20) NOT NULL DEFAULT '',
  infor1   VARCHAR(64) NOT NULL DEFAULT '',
  infor2   VARCHAR(64) NOT NULL DEFAULT '',
  infor3   VARCHAR(64) NOT NULL DEFAULT '',
  infor4   VARCHAR(64) NOT NULL DEFAULT '',
  called   TINYINT NOT NULL DEFAULT 0,
  callcnt  INT NOT NULL DEFAULT 0,
  result   INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_calldata_job (jobIndex, called),
  -- (jobIndex, result, called) covers the job list's per-job counts: one index pass.
  KEY ix_calldata_job_result (jobIndex, result, called),
  KEY ix_calldata_number (number)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- The do-not-call list.
CREATE TABLE inhibit (
  Id      INT NOT NULL AUTO_INCREMENT,
  number  VARCHAR(32) NOT NULL DEFAULT '',
  regDate DATE NULL DEFAULT NULL,
  count   INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_inhibit_number (number)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Agent phones.
CREATE TABLE user (
  Id         INT NOT NULL AUTO_INCREMENT,
  ucode      VARCHAR(2) NOT NULL DEFAULT '',
  name       VARCHAR(64) NOT NULL DEFAULT '',
  phone      VARCHAR(20) NOT NULL DEFAULT '',
  jobIndex   INT NOT NULL DEFAULT 0,
  enabled    TINYINT NOT NULL DEFAULT 1,
  denyring   TINYINT NOT NULL DEFAULT 0,
  extension  VARCHAR(16) NOT NULL DEFAULT '',
  actstatus  INT NOT NULL DEFAULT 0,
  changetime TIME NULL DEFAULT NULL,
  count      INT NOT NULL DEFAULT 0,
  connect    INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_user_ucode (ucode),
  KEY ix_user_extension (extension)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Second-stage consultants that received leads are distributed to, with their phone
-- and whether they may connect (edited in the consultant window).
CREATE TABLE user2 (
  Id         INT NOT NULL AUTO_INCREMENT,
  ucode      VARCHAR(8) NOT NULL DEFAULT '',
  name       VARCHAR(64) NOT NULL DEFAULT '',
  phone      VARCHAR(20) NOT NULL DEFAULT '',
  enabled    TINYINT NOT NULL DEFAULT 1,
  distribute TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_user2_ucode (ucode)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Leads received from answered calls (dbtype 0) and callback requests (dbtype 1).
CREATE TABLE admit (
  Id        INT NOT NULL AUTO_INCREMENT,
  dbtype    INT NOT NULL DEFAULT 0,
  date      DATE NULL DEFAULT NULL,
  time      TIME NULL DEFAULT NULL,
  number    VARCHAR(20) NOT NULL DEFAULT '',
  infor1    VARCHAR(64) NOT NULL DEFAULT '',
  infor2    VARCHAR(64) NOT NULL DEFAULT '',
  infor3    VARCHAR(64) NOT NULL DEFAULT '',
  user      VARCHAR(8) NOT NULL DEFAULT '',
  result1   INT NOT NULL DEFAULT 0,
  ucode     VARCHAR(8) NOT NULL DEFAULT '',
  result2   INT NOT NULL DEFAULT 0,
  count     INT NOT NULL DEFAULT 0,
  note      VARCHAR(255) NOT NULL DEFAULT '',
  done      TINYINT NOT NULL DEFAULT 0,
  extension VARCHAR(16) NOT NULL DEFAULT '',
  callee    VARCHAR(20) NOT NULL DEFAULT '',
  duration  INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_admit_date (date),
  -- Covering indexes of the per-consultant and per-group counts of the distribution
  -- windows, which run for every consultant or agent phone on each read.
  KEY ix_admit_ucode (ucode, date, done),
  KEY ix_admit_callback (dbtype, extension, date, done),
  KEY ix_admit_type_date (dbtype, date)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Callback requests as the console distributes them: the admit rows of dbtype 1,
-- updatable through this view.
CREATE VIEW callback AS
  SELECT Id, dbtype, date, time, number, infor1, infor2, infor3, user, result1, ucode,
         result2, count, note, done, extension, callee, duration
  FROM admit WHERE dbtype = 1
  WITH CHECK OPTION;

-- History of connected calls.
CREATE TABLE called (
  Id       INT NOT NULL AUTO_INCREMENT,
  date     DATE NULL DEFAULT NULL,
  time     TIME NULL DEFAULT NULL,
  number   VARCHAR(20) NOT NULL DEFAULT '',
  phone    VARCHAR(20) NOT NULL DEFAULT '',
  ucode    VARCHAR(8) NOT NULL DEFAULT '',
  calltime INT NOT NULL DEFAULT 0,
  waittime INT NOT NULL DEFAULT 0,
  played   TINYINT NOT NULL DEFAULT 0,
  stopped  TINYINT NOT NULL DEFAULT 0,
  result   INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_called_date (date),
  KEY ix_called_ucode (ucode),
  -- Covers the per-agent sums of a period: read in agent order without a temporary
  -- table or a visit to the rows.
  KEY ix_called_agent_date (ucode, date, result, calltime, waittime)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Captions of the result codes 1 to 6.
CREATE TABLE result (
  Id   INT NOT NULL AUTO_INCREMENT,
  item VARCHAR(32) NOT NULL DEFAULT '',
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Captions of the second-stage consultation results.
CREATE TABLE result2 (
  Id   INT NOT NULL AUTO_INCREMENT,
  item VARCHAR(32) NOT NULL DEFAULT '',
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- The single settings row of lead distribution.
CREATE TABLE cnt2 (
  Id    INT NOT NULL AUTO_INCREMENT,
  admin VARCHAR(32) NOT NULL DEFAULT '',
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- Announcement audio files stored on the call server.
CREATE TABLE mentFile (
  Id       INT NOT NULL AUTO_INCREMENT,
  fileName VARCHAR(128) NOT NULL DEFAULT '',
  size     INT NOT NULL DEFAULT 0,
  dateTime DATETIME NULL DEFAULT NULL,
  actived  TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  UNIQUE KEY ux_mentfile_name (fileName)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

-- The audit trail of the operators' changes (written by the console, which also creates
-- it when missing). rows is NULL where a count does not apply.
CREATE TABLE IF NOT EXISTS audit (
  Id       BIGINT NOT NULL AUTO_INCREMENT,
  `at`     DATETIME NOT NULL,
  `operator` VARCHAR(64) NOT NULL DEFAULT '',
  `console` VARCHAR(128) NOT NULL DEFAULT '',
  `action` VARCHAR(32) NOT NULL DEFAULT '',
  `target` VARCHAR(255) NOT NULL DEFAULT '',
  `rows`   BIGINT NULL DEFAULT NULL,
  `detail` TEXT NULL,
  PRIMARY KEY (Id),
  KEY ix_audit_at (`at`),
  KEY ix_audit_operator (`operator`,`at`),
  KEY ix_audit_action (`action`,`at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The day the audit trail's retention last ran: the console whose update moves it to
-- today purges, once a day for the whole site, also across the nodes of a cluster
-- (created by the console too when missing).
CREATE TABLE IF NOT EXISTS audit_purge (
  Id       INT NOT NULL,
  `day`    DATE NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT IGNORE INTO audit_purge (Id,`day`) VALUES (1,'2000-01-01');

-- Where each do-not-call number came from (written by the console, which also creates
-- them when missing; the call server reads only inhibit). inhibit holds one row per
-- number while any source holds it; a row of inhibit that no source holds was listed
-- without one and never expires. refreshDays: the source is replaced every so many days
-- (0: not refreshed); expires: the day after which the source leaves the list.
DROP TABLE IF EXISTS inhibit_source, inhibit_member, inhibit_expiry;
CREATE TABLE IF NOT EXISTS inhibit_source (
  Id          INT NOT NULL AUTO_INCREMENT,
  name        VARCHAR(64) NOT NULL DEFAULT '',
  expires     DATE NULL DEFAULT NULL,
  refreshDays INT NOT NULL DEFAULT 0,
  updated     DATETIME NULL DEFAULT NULL,
  `operator`  VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (Id),
  UNIQUE KEY ux_inhibit_source_name (name)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;
-- One row per source holding a number: when and by whom it was added to the source.
CREATE TABLE IF NOT EXISTS inhibit_member (
  sourceId   INT NOT NULL,
  number     VARCHAR(32) NOT NULL DEFAULT '',
  regDate    DATETIME NULL DEFAULT NULL,
  `operator` VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (sourceId,number),
  KEY ix_inhibit_member_number (number)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;
-- The day the expired sources were last removed: once a day for the whole site.
CREATE TABLE IF NOT EXISTS inhibit_expiry (
  Id       INT NOT NULL,
  `day`    DATE NOT NULL,
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;
INSERT IGNORE INTO inhibit_expiry (Id,`day`) VALUES (1,'2000-01-01');
