#pragma once

#include "widgets/CustomWidget.h"

class QLabel;
class QToolButton;
class QyxWorkBook;

/// One tab of the tab strip: the start page's, or that of an open work with its close button.
class QyxTab : public CustomWidget
{
    Q_OBJECT

public:
    /// Without a book the tab stands for the start page and cannot be closed.
    explicit QyxTab(QyxWorkBook *book, QWidget *parent = nullptr);

    /// Null for the start page's tab.
    QyxWorkBook *workBook() const { return m_book; }
    QString text() const;
    bool isCurrent() const { return m_current; }
    void setCurrent(bool current);
    /// Reads the work's title and saved state again.
    void refresh();

signals:
    void clicked(QyxTab *tab);
    void closeRequested(QyxTab *tab);

private:
    QyxWorkBook *const m_book;
    QLabel *m_label;
    QToolButton *m_close = nullptr;
    bool m_current = false;
};
