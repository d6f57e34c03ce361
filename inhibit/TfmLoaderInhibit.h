#pragma once

#include "import/LoaderDialog.h"

// Loads a file of phone numbers into the do-not-call list (see LoaderDialog).
class TfmLoaderInhibit : public LoaderDialog
{
    Q_OBJECT
public:
    explicit TfmLoaderInhibit(session::Session &session, QWidget *parent = nullptr);

    QLabel *lbAddCount; // numbers accepted

protected:
    void FormShow() override;
    void Loader() override;
    void DoProgress() override;
};
