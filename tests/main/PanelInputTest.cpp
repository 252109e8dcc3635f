// The panels' fields as the user meets them: the wheel changes a control only when it has the focus (so
// scrolling a panel changes nothing in passing), and every text field is named by a label.

#include "MainWindowFixture.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSpontaneKeyEvent>
#include <QWheelEvent>

namespace tg::test {
namespace {

class PanelInputTest : public MainWindowTest
{
protected:
    PanelInputTest() { writeSettings("[Settings]\nLoadPictureAtStart=0\n"); }

    /// One notch of the wheel over the middle of w, downwards; spontaneous as from the window system, so
    /// Qt hands an ignored event on to the parents.
    static void turnWheel(QWidget *w)
    {
        const QPointF at = QRectF(w->rect()).center();
        QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        QApplication::instance()->notify(w, &event); // sendEvent would make it a synthetic one

        QTest::qWait(10);
    }

    static int shownValue(QWidget *w)
    {
        if (auto *combo = qobject_cast<QComboBox *>(w))
            return combo->currentIndex();
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            return spin->value();
        return qobject_cast<QSlider *>(w)->value();
    }

    static void giveFocus(QWidget *w)
    {
        QApplication::setActiveWindow(w->window());
        w->setFocus(Qt::TabFocusReason);
        QTest::qWait(10);
    }
};

// "Video output size" changed unnoticed while the user scrolled the video panel.
TEST_F(PanelInputTest, TheWheelChangesADropDownSpinBoxOrSliderOnlyWhenItHasTheFocus)
{
    auto w = start();
    const struct
    {
        const char *panel;
        const char *control;
        int start; // a value the wheel can move away from in either direction
    } cases[] = {
        {"VideoBtn", "VideoSizeBox", 2},
        {"SettingsBtn", "LineSpin", 4},
        {"PatternsBtn", "TrackBarP1", 20},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.control);
        w->changeTab(QString::fromLatin1(c.panel));
        ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
        QWidget *control = child<QWidget>(*w, c.control);
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control->focusPolicy(), Qt::StrongFocus); // the wheel never gives the focus
        const QString name = QString::fromLatin1(c.control);
        w->withSession([&] { w->session().controls.setValueSilently(name, c.start); });
        ASSERT_EQ(shownValue(control), c.start);

        control->clearFocus();
        turnWheel(control);
        EXPECT_EQ(shownValue(control), c.start);
        EXPECT_EQ(w->session().controls.intValue(name), c.start);

        giveFocus(control);
        ASSERT_TRUE(control->hasFocus());
        turnWheel(control);
        EXPECT_NE(shownValue(control), c.start);
        ASSERT_TRUE(waitUntil([&] { return !w->runInProgress(); }));
        EXPECT_EQ(w->session().controls.intValue(name), shownValue(control)); // and the model heard of it
    }
}

TEST_F(PanelInputTest, TheWheelOverAnUnfocusedControlScrollsThePanel)
{
    auto w = start();
    w->changeTab(QStringLiteral("VideoBtn"));
    auto *size = child<QComboBox>(*w, "VideoSizeBox");
    ASSERT_NE(size, nullptr);
    QScrollArea *area = nullptr;
    for (QWidget *p = size->parentWidget(); p && !area; p = p->parentWidget())
        area = qobject_cast<QScrollArea *>(p);
    ASSERT_NE(area, nullptr);
    // A panel taller than its window, scrolled to the top with the drop-down in view.
    area->widget()->setMinimumHeight(area->viewport()->height() + 400);
    QTest::qWait(20);
    QScrollBar *bar = area->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    area->ensureWidgetVisible(size);
    const int scrolled = bar->value();
    const int chosen = size->currentIndex();

    size->clearFocus();
    turnWheel(size);
    EXPECT_EQ(size->currentIndex(), chosen);
    EXPECT_GT(bar->value(), scrolled);
}

// The text source's field stood alone with no word of what it is for.
TEST_F(PanelInputTest, EveryTextFieldOfThePanelsHasALabel)
{
    auto w = start();
    w->changeTab(QStringLiteral("SourceBtn"));
    QTest::qWait(20);
    int fields = 0;
    for (const session::Control *c : w->session().controls.all()) {
        if (c->kind != session::ControlKind::Edit)
            continue;
        SCOPED_TRACE(c->name.toStdString());
        auto *edit = child<QLineEdit>(*w, c->name.toLatin1().constData());
        if (!edit)
            continue; // not laid out in a panel
        ++fields;
        QLabel *label = nullptr;
        for (QLabel *l : w->controlWindow()->findChildren<QLabel *>())
            if (l->buddy() == edit)
                label = l;
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->text().trimmed().isEmpty());
        EXPECT_EQ(label->toolTip(), edit->toolTip()); // the label explains the field too
        // Beside the field, on its row.
        EXPECT_EQ(label->parentWidget(), edit->parentWidget());
        EXPECT_LT(label->geometry().right(), edit->geometry().left());
        EXPECT_LT(std::abs(label->geometry().center().y() - edit->geometry().center().y()), edit->height());
    }
    EXPECT_GE(fields, 1);
    auto *text = child<QLineEdit>(*w, "Edit1");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->isVisible());
}

} // namespace
} // namespace tg::test
