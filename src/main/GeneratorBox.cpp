/*
 * Arranges the generator's group box as a four-column grid, taking every widget from the binder by
 * name and parenting it to the box. Row 0 holds headings, rows 1 to 6 one slot each, then the
 * arrangement and density rows with their labels, and last a button row across all columns;
 * headings and labels copy the tooltips of the controls they describe.
 */
#include "main/GeneratorBox.h"

#include "main/ControlBinder.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>

namespace tg::ui {

void layOutGeneratorBox(QGroupBox *box, ControlBinder &binder)
{
    auto *grid = new QGridLayout(box);
    // Puts a named widget at row and column, one row high and `columns` wide.
    const auto put = [&](const char *name, int row, int column, int columns = 1) {
        grid->addWidget(binder.widget(QString::fromLatin1(name), box), row, column, 1, columns);
    };
    put("Label24", 0, 1);
    put("Label25", 0, 2);
    put("Label26", 0, 3);
    constexpr int kSlots = 6;
    // Slot k takes row k (1 to 6), so row 0 stays free for the headings.
    for (int k = 1; k <= kSlots; ++k) {
        const QString n = QString::number(k);
        grid->addWidget(binder.widget(QStringLiteral("CBPat") + n, box), k, 0);
        grid->addWidget(binder.widget(QStringLiteral("PatBox") + n, box), k, 1);
        grid->addWidget(binder.widget(QStringLiteral("LenBar") + n, box), k, 2);
        grid->addWidget(binder.widget(QStringLiteral("IntBar") + n, box), k, 3);
    }
    // A heading or a label explains the control under or beside it with that control's tooltip.
    const auto explain = [&](const char *label, const char *control) {
        // Used only after the named widgets were placed, so they are fetched without giving a
        // parent.
        binder.widget(QString::fromLatin1(label))
            ->setToolTip(binder.widget(QString::fromLatin1(control))->toolTip());
    };
    explain("Label24", "PatBox1");
    explain("Label25", "LenBar1");
    explain("Label26", "IntBar1");
    // The rows after the slots are 7, 8 and 9.
    put("Label28", kSlots + 1, 0);
    put("GeomBox", kSlots + 1, 1, 3);
    put("Label29", kSlots + 2, 0);
    put("DensBar", kSlots + 2, 1, 3);
    explain("Label28", "GeomBox");
    explain("Label29", "DensBar");
    auto *buttons = new QHBoxLayout;
    for (const char *name : {"LuckyBtn", "SubmitBtn3", "ResetBtn3"})
        buttons->addWidget(binder.widget(QString::fromLatin1(name), box));
    grid->addLayout(buttons, kSlots + 3, 0, 1, 4);
    // Only the two slider columns share extra width; the switch and shape columns keep their
    // natural width.
    grid->setColumnStretch(2, 1);
    grid->setColumnStretch(3, 1);
}

} // namespace tg::ui
