#pragma once

#include "import/LoaderDialog.h"
#include "inhibit/InhibitSources.h"

// Loads a file of phone numbers into the do-not-call list (see LoaderDialog).
class TfmLoaderInhibit : public LoaderDialog
{
    Q_OBJECT
public:
    explicit TfmLoaderInhibit(session::Session &session, QWidget *parent = nullptr);

    QLabel *lbAddCount; // numbers accepted

    // The source the file's numbers are stored under, set by the caller for one load;
    // without a name they go into the list as they are, under no source.
    inhibit::SourceInfo Source;
    bool ReplaceSource = false; // the file becomes the source's whole set

    // Loads a file into the list, into the given source (its whole set when replace),
    // shown modally; true when it ended accepted.
    bool open(const QString &file, import::Duplicates rule, const inhibit::SourceInfo &source,
              bool replace);
    // The outcome of the last load into a source.
    const inhibit::MergeResult &lastMerge() const { return merge_; }

protected:
    void FormShow() override;
    void Loader() override;
    void DoProgress() override;

private:
    // Loads the file into the connection's stage and stores it in Source at once.
    void loadIntoSource();
    inhibit::MergeResult merge_;
};
