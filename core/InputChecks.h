#pragma once

#include <QString>

class QLineEdit;
class QWidget;

// Checks of typed text before it goes into a text column of the call server's database.
// The tables keep their texts in the Korean code page and hold a fixed number of
// characters. A value that does not fit is refused here with a message that names the
// field, instead of reaching the server, which refuses it in English (or, outside strict
// mode, would cut it or turn characters into '?').

// True when every character of the value has a place in the Korean code page of the
// databases' tables (a value with others can be neither stored nor found there).
bool fitsKoreanCodePage(const QString &value);

// The message for a value the column cannot hold as it is: longer than maxCharacters, or
// with characters the Korean code page has no place for. Empty when it can be stored.
QString storedTextProblem(const QString &caption, const QString &value, int maxCharacters);

// Shows that message in a warning box and puts the focus back on the edit. True when the
// edit's text can be stored.
bool checkStoredText(QWidget *parent, QLineEdit *edit, const QString &caption, int maxCharacters);
