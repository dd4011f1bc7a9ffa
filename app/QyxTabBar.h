#pragma once

#include "widgets/CustomWidget.h"

class QHBoxLayout;
class QyxTab;
class QyxWorkBook;

/// The strip of tabs in the title bar: the start page's first, then one for each open work.
class QyxTabBar : public CustomWidget
{
    Q_OBJECT

public:
    explicit QyxTabBar(QWidget *parent = nullptr);

    QyxTab *startTab() const { return m_startTab; }
    /// Null when the book has no tab.
    QyxTab *tabOf(const QyxWorkBook *book) const;
    QList<QyxTab *> tabs() const;

    QyxTab *addTab(QyxWorkBook *book);
    void removeTab(QyxWorkBook *book);
    /// Null stands for the start page.
    void setCurrent(const QyxWorkBook *book);

signals:
    /// Null for the start page.
    void tabClicked(QyxWorkBook *book);
    void closeRequested(QyxWorkBook *book);

private:
    void connectTab(QyxTab *tab);

    QHBoxLayout *m_layout;
    QyxTab *m_startTab;
};
