#pragma once

#include "widgets/Toolbar.h"

#include <QColor>
#include <QLineEdit>
#include <QPointer>

class EngineWork;
class QFontComboBox;

class QSpinBox;

/// The text tool: its options (font family, pixel size, colour) and the text box that a click on the canvas opens.
/// Enter places the typed text as a picture, which the user then moves and commits like any placed picture; Esc, a
/// switch of tool or of work abandon it. A click elsewhere on the canvas while a box is open places its text too.
class ToolbarText : public Toolbar
{
    Q_OBJECT

public:
    /// Asks the user for a colour under `title`, starting from `color`; true, with `color` changed, when accepted.
    using ColorChooser = std::function<bool(QWidget *parent, const QString &title, QColor &color)>;
    /// The application's colour dialog; until it is set the colour button does nothing.
    static void setColorChooser(ColorChooser chooser);

    explicit ToolbarText(QWidget *parent = nullptr);
    ~ToolbarText() override;

    QFontComboBox *familyBox() const { return m_family; }
    QSpinBox *sizeBox() const { return m_size; }
    QPushButton *colorButton() const { return m_colorButton; }
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    /// The open text box, null when none is open.
    QLineEdit *textBox() const { return m_box; }

    /// The text in the bar's font, pixel size and colour on a transparent picture trimmed to its ink; a null picture
    /// for a text without any.
    QImage renderText(const QString &text) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QFont textFont() const;
    void chooseColor();
    void onTextRequested(QPoint position);
    void openBox(EngineWork *work, QPoint position);
    void fitBox();
    void commitBox();
    void abandonBox();

    QFontComboBox *m_family;
    QSpinBox *m_size;
    QPushButton *m_colorButton;
    QColor m_color = Qt::black;
    QPointer<QLineEdit> m_box;
    QPointer<EngineWork> m_boxWork;
};
