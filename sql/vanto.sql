-- Directory database: operator accounts and the call server each belongs to.
-- Read once at login; the console never writes it. The id and password compare
-- byte for byte, trailing blanks included (a NO PAD binary collation).
CREATE DATABASE IF NOT EXISTS vanto DEFAULT CHARACTER SET euckr COLLATE euckr_korean_ci;
USE vanto;

DROP TABLE IF EXISTS manager;
DROP TABLE IF EXISTS server;

CREATE TABLE server (
  scode   INT NOT NULL,
  ip      VARCHAR(64) NOT NULL DEFAULT '',
  company VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (scode)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;

CREATE TABLE manager (
  Id       INT NOT NULL AUTO_INCREMENT,
  user     VARCHAR(32) COLLATE euckr_nopad_bin NOT NULL DEFAULT '',
  password VARCHAR(64) COLLATE euckr_nopad_bin NOT NULL DEFAULT '',
  scode    INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Id),
  KEY ix_manager_user (user)
) ENGINE=InnoDB DEFAULT CHARSET=euckr;
