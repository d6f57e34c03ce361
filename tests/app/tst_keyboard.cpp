// The keyboard alone reaches every control: Tab walks each window through all its
// enabled controls (grids included, which it leaves as it leaves any other control), and
// the arrow keys move within a grid.

#include "app/Forms.h"
#include "app/TfmMain.h"
#include "audit/Audit.h"
#include "campaign/TfmViewJob.h"
#include "platform/grid/DbGrid.h"
#include "support/DbFixture.h"
#include "support/RecordingShell.h"
#include "support/ScriptedPrompt.h"
#include "support/TestMain.h"
#include "support/TestRun.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDateTimeEdit>
#include <QRadioButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestKeyboard : public QObject
{
    Q_OBJECT
    testsupport::DbFixture fx {u"keyboard"_s};
    QTemporaryDir work;

    static QWidget *windowNamed(const QString &name)
    {
        if (fmMain->objectName() == name)
            return fmMain;
        return fmMain->findChild<QWidget *>(name);
    }

    // The controls of the window a keyboard user must be able to reach.
    static QList<QWidget *> reachable(QWidget *w)
    {
        QList<QWidget *> out;
        for (QWidget *c : w->findChildren<QWidget *>()) {
            if (c->window() != w || !c->isVisible() || !c->isEnabled() || c->focusProxy())
                continue;
            if (!(c->focusPolicy() & Qt::TabFocus))
                continue;
            if (auto *area = qobject_cast<QAbstractScrollArea *>(c->parentWidget());
                area && c == area->viewport())
                continue;
            // Of a group of radio buttons Tab reaches the chosen one; the arrows the others.
            if (auto *radio = qobject_cast<QRadioButton *>(c);
                radio && radio->autoExclusive() && !radio->isChecked())
                continue;
            out << c;
        }
        return out;
    }

    static QString describe(QWidget *c)
    {
        return u"%1 (%2)"_s.arg(c->objectName(), QString::fromLatin1(c->metaObject()->className()));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(fx.recreate(), qPrintable(fx.lastError()));
        QVERIFY(fx.exec(u"DELETE FROM cnt; INSERT INTO cnt (admin) VALUES ('Adm1n');"
                        u"INSERT INTO job (Id,subject) VALUES (1,'a'),(2,'b');"
                        u"INSERT INTO user (ucode,name,phone) VALUES ('01','a','0101');"
                        u"INSERT INTO user2 (ucode,name,phone) VALUES ('A','b','0102');"
                        u"INSERT INTO admit (date,number) VALUES (CURDATE(),'01012345678'),"
                        u"(CURDATE(),'01012345679');"_s));
        audit::setSession(u"kim"_s, u"desk-7"_s);
        testsupport::startRun(fx, work.path(), u"Adm1n"_s);
        CreateForms(testsupport::run());
        fmMain->Timer1.stop();
        fmMain->show();
    }

    void cleanupTestCase() { testsupport::stopRun(); }

    // A window opens with the focus on its first control, the first of its filters, so
    // that the keyboard starts where the eye does: the first time, and again after the
    // focus was left elsewhere (on its grid) when it was closed.
    void opensOnFirstControl_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("control");
        QTest::newRow("접수분배창") << u"fmViewAdmit"_s << u"cbTerm"_s;
    }
    void opensOnFirstControl()
    {
        QFETCH(QString, window);
        QFETCH(QString, control);
        testsupport::ScriptedPrompt prompt;
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        QWidget *first = w->findChild<QWidget *>(control);
        QVERIFY(first);
        for (int opening = 1; opening <= 2; ++opening) {
            w->show();
            w->activateWindow();
            QApplication::setActiveWindow(w);
            QVERIFY(QTest::qWaitForWindowActive(w));
            QCoreApplication::processEvents();
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus == first, qPrintable(u"opening %1: %2"_s.arg(opening).arg(
                                         focus ? describe(focus) : u"nothing"_s)));
            const QList<QWidget *> controls = reachable(w);
            QVERIFY(controls.size() > 1);
            controls.last()->setFocus(Qt::MouseFocusReason);
            QCOMPARE(QApplication::focusWidget(), controls.last());
            w->hide();
        }
    }

    void tabReachesEveryControl_data()
    {
        QTest::addColumn<QString>("window");
        QList<QWidget *> windows {fmMain};
        for (QWidget *w : fmMain->findChildren<QWidget *>()) {
            if (w->isWindow() && !w->objectName().isEmpty() &&
                !w->objectName().startsWith(u"qt_"_s))
                windows << w;
        }
        for (QWidget *w : windows)
            QTest::addRow("%s", qPrintable(w->windowTitle() + u' ' + w->objectName()))
                << w->objectName();
    }

    void tabReachesEveryControl()
    {
        QFETCH(QString, window);
        testsupport::ScriptedPrompt prompt;
        testsupport::RecordingShell shell;
        QWidget *w = windowNamed(window);
        QVERIFY(w);
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QCoreApplication::processEvents();
        const QList<QWidget *> controls = reachable(w);
        if (controls.isEmpty()) {
            if (w != fmMain)
                w->hide();
            QSKIP("no control takes the focus");
        }
        // One round of Tab presses, each control once, back to where it began: a control
        // that keeps Tab for itself (a grid moving between its cells) makes the round
        // longer than the window has controls.
        // A date picker's Tab moves through its sections (year, month, day) before leaving.
        qsizetype round = controls.size();
        for (QWidget *c : controls) {
            if (auto *date = qobject_cast<QDateTimeEdit *>(c))
                round += date->sectionCount() - 1;
        }
        QWidget *start = controls.first();
        start->setFocus(Qt::TabFocusReason);
        QSet<QWidget *> seen;
        int presses = 0;
        bool left = false; // the focus has moved off the first control
        do {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY2(focus && focus->window() == w, "the focus left the window");
            seen << focus;
            if (qEnvironmentVariableIsSet("KB_DEBUG"))
                qDebug() << focus;
            QTest::keyClick(focus, Qt::Key_Tab);
            ++presses;
            left = left || QApplication::focusWidget() != start;
        } while (!(left && QApplication::focusWidget() == start) && presses <= round + 2);
        QVERIFY2(QApplication::focusWidget() == start,
                 qPrintable(
                     u"no way back to the first control after %1 presses, in %2"_s.arg(presses).arg(
                         QApplication::focusWidget() ? describe(QApplication::focusWidget())
                                                     : QString())));
        QStringList missed;
        for (QWidget *c : controls) {
            if (!seen.contains(c))
                missed << describe(c);
        }
        if (w != fmMain)
            w->hide();
        QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u", "_s)));
    }

    // In a grid the arrows move from row to row; Tab, Shift+Tab and Ctrl+Tab leave it.
    void gridKeys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("down") << int(Qt::Key_Down) << 0 << false;
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0 << true;
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << true;
        QTest::newRow("Ctrl+Tab") << int(Qt::Key_Tab) << int(Qt::ControlModifier) << true;
        QTest::newRow("Ctrl+Shift+Tab")
            << int(Qt::Key_Backtab) << int(Qt::ControlModifier | Qt::ShiftModifier) << true;
    }

    void gridKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, leaves);
        testsupport::ScriptedPrompt prompt;
        QWidget *w = fmViewJob;
        auto *g = w->findChild<grid::DbGrid *>(u"G21"_s);
        QVERIFY(g);
        w->show();
        w->activateWindow();
        QApplication::setActiveWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QVERIFY(QTest::qWaitFor([g] { return g->model()->rowCount() == 2; }));
        g->setFocus(Qt::TabFocusReason);
        g->setCurrentIndex(g->model()->index(0, 1));
        QTest::keyClick(g, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(QApplication::focusWidget() != g, leaves);
        if (!leaves)
            QCOMPARE(g->currentRow(), 1);
        w->hide();
    }
};

VANTO_TEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
