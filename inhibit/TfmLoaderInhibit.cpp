#include "inhibit/TfmLoaderInhibit.h"

#include "core/ConnectionMessages.h"
#include "import/ImportAudit.h"
#include "platform/grid/NumberMask.h"
#include "platform/ui/Prompt.h"

#include <QLabel>
#include <QProgressBar>

TfmLoaderInhibit::TfmLoaderInhibit(session::Session &session, QWidget *parent)
    : LoaderDialog(session, parent, QStringLiteral("lbAddCount"))
    , lbAddCount(rightLabel_)
{
    setObjectName(QStringLiteral("fmLoaderInhibit"));
    setWindowTitle(QStringLiteral("화일으로 추가"));
    setFixedSize(499, 119);
}

void TfmLoaderInhibit::FormShow()
{
    setWindowTitle(LoadTableName);
    startOnShow();
}

void TfmLoaderInhibit::DoProgress()
{
    lbPosition->setText(grid::withThousands(FListIndex));
    lbAddCount->setText(grid::withThousands(AddCount));
    gaProgress->setValue(FPercent);
}

void TfmLoaderInhibit::Loader()
{
    ui::Prompt &prompt = ui::Prompt::current();
    import::Options options;
    options.target = import::Target::Inhibit;
    const bool read = runImport(options);
    if (read)
        import::recordImport(connection(), options, LoadFileName, result_, -1, isCancelled(),
                             QStringLiteral("window"));
    QString text = QStringLiteral("총 [%1]개의 발신번호를 등록하였습니다.").arg(AddCount);
    if (isCancelled())
        text.prepend(cancelledText() + QLatin1Char('\n'));
    if (read && result_.failed)
        text += QStringLiteral("\n\n업로드 에러 발생\n%1")
                    .arg(isConnectionLost(result_.error) ? connectionLostText() +
                                 QStringLiteral(" (오류 %1)").arg(result_.error.code)
                                                         : result_.error.message);
    const QString summary = read ? import::summaryText(result_) : QString();
    if (!summary.isEmpty())
        text += QStringLiteral("\n\n") + summary;
    prompt.information(this, text);
    if (!read && result_.readFailed) {
        prompt.standardError(this, QStringLiteral("화일을 읽을 수 없습니다."),
                             QStringLiteral("%1\n%2").arg(LoadFileName, result_.readError));
        bncancelClick(); // closes with Cancel: the list is not re-read
    }
}
