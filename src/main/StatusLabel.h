#pragma once

#include <QLabel>
#include <functional>

namespace tg::ui {

/**
 * A panel of the status bar. A text wider than the panel is cut at its end
 * with an ellipsis, so its start (what happened) stays readable; the whole
 * text is the tooltip. The panel asks for room for its whole text but can be
 * made narrower, so a long text never widens the window past the screen.
 */
class StatusLabel : public QLabel
{
    Q_OBJECT

public:
    explicit StatusLabel(QWidget *parent = nullptr);

    /// Shows text (the whole of it in the tooltip); tells onTextShown when it differs from the text shown.
    void showText(const QString &text);
    /// The text as painted: whole, or cut with an ellipsis to the panel's width.
    QString shownText() const;
    QSize minimumSizeHint() const override;

    /// Told of every new text shown. A callback, not a signal: the binder blocks a widget's signals while
    /// it copies the model into it.
    std::function<void(const QString &text)> onTextShown;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace tg::ui
