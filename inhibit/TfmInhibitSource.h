#pragma once

#include <QDate>
#include <QDialog>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QSpinBox;

// Asks where a file of do-not-call numbers comes from before it is loaded: the source's
// name, an optional expiry date and whether the source is refreshed regularly. For
// "화일추가" the name is free (the file's name proposed); for "출처 교체" one of the
// listed sources is chosen. Runs no SQL: the list window fills it and reads it back.
class TfmInhibitSource : public QDialog
{
    Q_OBJECT
public:
    explicit TfmInhibitSource(QWidget *parent = nullptr);

    QComboBox *cbName;
    QCheckBox *ckExpires;
    QDateEdit *dtExpires;
    QCheckBox *ckRefresh;
    QSpinBox *seRefreshDays;
    QPushButton *bnOk;
    QPushButton *bnCancel;

    // Fills the dialog: replace chooses among names (proposed first); otherwise the name
    // is typed, names offered. today: the first day an expiry may be set to.
    void prepare(bool replace, const QString &proposed, const QStringList &names,
                 const QDate &today);

    QString sourceName() const;
    QDate expires() const; // null: never
    int refreshDays() const; // 0: not refreshed

    void bnOkClick();

    // Why the typed name cannot be used; empty when it can.
    static QString nameProblem(const QString &name);

private:
    bool replace_ = false;
};
