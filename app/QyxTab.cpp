/*
 * Shows one tab's label and, when it has a book, a close button. The book's contentChanged and
 * titleChanged signals lead to refresh, which rebuilds the text from the book and its work. Clicks
 * change nothing here: they go out as signals carrying the tab, and the highlight changes only
 * when setCurrent is called.
 */
#include "app/QyxTab.h"

#include "app/QyxWorkBook.h"
#include "engine/EngineWork.h"
#include "widgets/UI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVariant>

namespace {
const char StartPageText[] = "首页";
const char UnsavedMark[] = " *";
} // namespace

QyxTab::QyxTab(QyxWorkBook *book, QWidget *parent)
    : CustomWidget(parent)
    , m_book(book)
    , m_label(new QLabel)
{
    setObjectName("workTab");
    setFixedHeight(30);
    setCursor(Qt::PointingHandCursor);
    QHBoxLayout *layout = UI::hbox(12, 0, 6, 0, 6, this);
    m_label->setObjectName("lb-12-4-3");
    layout->addWidget(m_label);
    if (m_book) {
        m_close = new QToolButton;
        m_close->setObjectName("tabClose");
        m_close->setAutoRaise(true);
        m_close->setIcon(QIcon(":/rc/svgs/guanbi.svg"));
        m_close->setIconSize(QSize(10, 10));
        m_close->setFixedSize(18, 18);
        m_close->setToolTip("关闭");
        layout->addWidget(m_close);
        connect(m_close, &QToolButton::clicked, this, [this] { emit closeRequested(this); });
        connect(m_book, &QyxWorkBook::contentChanged, this, &QyxTab::refresh);
        connect(m_book, &QyxWorkBook::titleChanged, this, &QyxTab::refresh);
    } else {
        layout->addSpacing(6);
    }
    connect(this, &CustomWidget::mousePressed, this, [this] { emit clicked(this); });
    refresh();
}

// Includes the unsaved mark, so it is not the plain title.
QString QyxTab::text() const
{
    return m_label->text();
}

void QyxTab::setCurrent(bool current)
{
    m_current = current;
    setProperty("current", current);
    // A dynamic property only restyles once the style is applied again.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void QyxTab::refresh()
{
    // The start page's tab has no work to ask, so it must return before m_book is used.
    if (!m_book) {
        m_label->setText(StartPageText);
        return;
    }
    // A changed work titled cat reads "cat *"; with an empty title the fallback name takes the
    // mark instead.
    QString text = m_book->title();
    if (text.isEmpty())
        text = "未命名";
    if (m_book->work()->isModified())
        text += UnsavedMark;
    m_label->setText(text);
    setToolTip(m_book->work()->filePath());
}
