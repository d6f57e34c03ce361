/*
 * Runs one load of a phone-number file into the do-not-call list on top of LoaderDialog. open
 * stores the file, the duplicate rule and the source for this load and shows the dialog modally.
 * Loader then either imports straight into inhibit when the source has no name, or goes through
 * loadIntoSource. That path reads the file into the connection's stage table and merges it into
 * the source in one transaction. loadIntoSource consumes and resets Source and ReplaceSource, so
 * each load has to be set up again through open. The outcome of a source merge stays in merge_ for
 * lastMerge.
 */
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

bool TfmLoaderInhibit::open(const QString &file, import::Duplicates rule,
                            const inhibit::SourceInfo &source, bool replace)
{
    Source = source;
    ReplaceSource = replace;
    LoadFileName = file;
    LoadTableName = QStringLiteral("inhibit");
    DuplicateRule = rule;
    // True only when the dialog ended Accepted. An unreadable file ends it through bncancelClick
    // instead.
    return ui::Prompt::current().showModal(this) == QDialog::Accepted;
}

void TfmLoaderInhibit::FormShow()
{
    // The title becomes the target table name, replacing the constructor's title.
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
    // Cleared first, so lastMerge never reports an earlier load, including after the plain path
    // that merges nothing.
    merge_ = inhibit::MergeResult();
    // A non-empty source name sends the whole load through the stage and the merge.
    if (!Source.name.isEmpty()) {
        loadIntoSource();
        return;
    }
    ui::Prompt &prompt = ui::Prompt::current();
    import::Options options;
    options.target = import::Target::Inhibit;
    const bool read = runImport(options);
    // The import is recorded only when the file was read, and also after a cancel, whose state is
    // passed along.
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

void TfmLoaderInhibit::loadIntoSource()
{
    ui::Prompt &prompt = ui::Prompt::current();
    // Copied and reset at once, so a later load that was not set up through open takes the plain
    // path instead of reusing this source.
    const inhibit::SourceInfo into = Source;
    const bool replace = ReplaceSource;
    Source = inhibit::SourceInfo();
    ReplaceSource = false;
    auto errorText = [](const db::Error &e) {
        return isConnectionLost(e) ? connectionLostText() + QStringLiteral(" (오류 %1)").arg(e.code)
                                   : e.message;
    };
    const QString nothing =
        QStringLiteral("출처 [%1]에는 아무것도 반영하지 않았습니다.").arg(into.name);

    // The file goes into this connection's stage first; the list changes only in the
    // merge, in one transaction, so a cancel or a failure leaves the list as it was.
    db::Error error;
    if (!inhibit::createStage(connection(), &error)) {
        // Without a stage nothing is read, so the count shown is 0 and the file is never opened.
        AddCount = 0;
        prompt.information(this,
                           QStringLiteral("총 [0]개의 발신번호를 등록하였습니다.\n\n"
                                          "업로드 에러 발생\n%1\n%2")
                               .arg(errorText(error), nothing));
        return;
    }
    const QString table = LoadTableName;
    const import::Duplicates rule = DuplicateRule;
    // The import targets the stage for this run. The caller's table and duplicate rule are
    // restored right after, so later loads see them unchanged.
    LoadTableName = inhibit::stageTable();
    DuplicateRule = import::Duplicates::Keep; // the merge keeps one row per number
    import::Options options;
    options.target = import::Target::Inhibit;
    const bool read = runImport(options);
    LoadTableName = table;
    DuplicateRule = rule;
    const bool cancelled = isCancelled();
    // Only a complete read is merged. A cancel or a failed insert leaves the stage unmerged and
    // the list as it was.
    if (read && !cancelled && !result_.failed)
        merge_ = inhibit::mergeStage(connection(), into, replace);
    // Dropped after every import, whether merged or not.
    inhibit::dropStage(connection());

    // Counts the numbers new to the source. For example, a file of 100 distinct numbers, 30 of
    // them already in the source, reports 70.
    AddCount = merge_.ok ? merge_.added : 0;
    lbAddCount->setText(grid::withThousands(AddCount));
    QString text = QStringLiteral("총 [%1]개의 발신번호를 등록하였습니다.").arg(AddCount);
    // A cancel takes precedence over any error message. Of the two errors, the import's error is
    // shown before the merge's.
    if (cancelled)
        text = cancelledText() + QLatin1Char('\n') + text + QLatin1Char('\n') + nothing;
    else if (read && (result_.failed || !merge_.ok))
        text += QStringLiteral("\n\n업로드 에러 발생\n%1\n%2")
                    .arg(errorText(result_.failed ? result_.error : merge_.error), nothing);
    else if (merge_.ok)
        text += QLatin1Char('\n') + inhibit::mergeText(into.name, merge_, replace);
    // Appended whatever else the message says, including after a merge that succeeded on its
    // second run.
    if (merge_.ranAgain)
        text +=
            QStringLiteral("\n데이터베이스 서버가 작업을 한 번 되돌려 처음부터 다시 하였습니다.");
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
