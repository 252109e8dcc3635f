/*
 * A plain-text status panel: showText refreshes the tooltip every time but tells onTextShown only
 * of a changed text, and painting draws the elided shownText in place of QLabel's own text.
 */
#include "main/StatusLabel.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace tg::ui {

StatusLabel::StatusLabel(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
}

void StatusLabel::showText(const QString &text)
{
    setToolTip(text.trimmed());
    // A repeat of the shown text is not told again, though its tooltip is refreshed.
    if (text == this->text())
        return;
    setText(text);
    if (onTextShown)
        onTextShown(text);
}

QString StatusLabel::shownText() const
{
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

QSize StatusLabel::minimumSizeHint() const
{
    // As tall as a line of text; as narrow as an ellipsis and a few letters.
    const QSize whole = QLabel::minimumSizeHint();
    // The width of "Wait…" plus 8 pixels, unless the whole text is narrower.
    return {std::min(whole.width(), fontMetrics().horizontalAdvance(QStringLiteral("Wait…")) + 8),
            whole.height()};
}

void StatusLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    style()->drawItemText(&painter, contentsRect(), int(alignment()), option.palette, isEnabled(),
                          shownText(), foregroundRole());
}

} // namespace tg::ui
