/*
 * Checks a value against a text column's limits, first its length in characters and then the
 * Korean code page through text::unencodableCharacters. checkStoredText applies the same check to
 * a line edit and warns through ui::Prompt when it fails.
 */
#include "core/InputChecks.h"

#include "platform/text/CodePage.h"
#include "platform/ui/Prompt.h"

#include <QLineEdit>
#include <QLocale>

bool fitsKoreanCodePage(const QString &value)
{
    return text::unencodableCharacters(value, text::CodePage::Cp949).isEmpty();
}

QString storedTextProblem(const QString &caption, const QString &value, int maxCharacters)
{
    // The English locale writes the counts with Latin digits and group separators, for example
    // "1,000".
    const QLocale c(QLocale::English);
    // The server counts characters; a pair of surrogates is one (and is refused below).
    const qsizetype characters = value.toUcs4().size();
    // Length is checked first, so a value that is too long and also has unstorable characters gets
    // only the length message.
    if (characters > maxCharacters)
        return QStringLiteral("%1 항목은 %2자까지 입력할 수 있습니다. 입력한 내용은 %3자입니다.")
            .arg(caption, c.toString(maxCharacters), c.toString(characters));
    const QStringList lost = text::unencodableCharacters(value, text::CodePage::Cp949);
    if (!lost.isEmpty())
        return QStringLiteral("%1 항목에 저장할 수 없는 문자가 있습니다: %2\n"
                              "이 문자를 빼거나 다른 문자로 바꾸어 입력하십시오.")
            .arg(caption, lost.join(QLatin1Char(' ')));
    return QString();
}

bool checkStoredText(QWidget *parent, QLineEdit *edit, const QString &caption, int maxCharacters)
{
    const QString problem = storedTextProblem(caption, edit->text(), maxCharacters);
    if (problem.isEmpty())
        return true;
    ui::Prompt::current().warning(parent, problem);
    // Focus goes back to the edit so the operator can correct the value where it was typed.
    edit->setFocus();
    return false;
}
