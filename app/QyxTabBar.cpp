/*
 * Keeps the tabs in a layout that is also their only list: tabs() and the lookups built on it walk
 * its items. The start page's tab comes first and a stretch stays last. A null book means the
 * start page's tab in lookups, selection and signals.
 */
#include "app/QyxTabBar.h"

#include "app/QyxTab.h"
#include "widgets/UI.h"

#include <QHBoxLayout>

QyxTabBar::QyxTabBar(QWidget *parent)
    : CustomWidget(parent)
    , m_layout(UI::hbox(0, 2, this))
    , m_startTab(new QyxTab(nullptr))
{
    setObjectName("tabBar");
    m_layout->addWidget(m_startTab);
    m_layout->addStretch(1);
    connectTab(m_startTab);
    m_startTab->setCurrent(true);
}

QyxTab *QyxTabBar::tabOf(const QyxWorkBook *book) const
{
    for (QyxTab *tab : tabs()) {
        if (tab->workBook() == book)
            return tab;
    }
    return nullptr;
}

QList<QyxTab *> QyxTabBar::tabs() const
{
    QList<QyxTab *> found;
    // The stretch has no widget, so the cast yields null and skips it.
    for (int i = 0; i < m_layout->count(); ++i) {
        if (auto *tab = qobject_cast<QyxTab *>(m_layout->itemAt(i)->widget()))
            found << tab;
    }
    return found;
}

QyxTab *QyxTabBar::addTab(QyxWorkBook *book)
{
    // With only the start tab and the stretch, count() is 2 and the new tab goes in at 1.
    auto *tab = new QyxTab(book);
    // In front of the stretch.
    m_layout->insertWidget(m_layout->count() - 1, tab);
    connectTab(tab);
    return tab;
}

void QyxTabBar::removeTab(QyxWorkBook *book)
{
    // tabOf(nullptr) would find the start tab and delete it, hence the check.
    if (book)
        delete tabOf(book);
}

void QyxTabBar::setCurrent(const QyxWorkBook *book)
{
    for (QyxTab *tab : tabs())
        tab->setCurrent(tab->workBook() == book);
}

void QyxTabBar::connectTab(QyxTab *tab)
{
    connect(tab, &QyxTab::clicked, this, [this](QyxTab *clicked) { emit tabClicked(clicked->workBook()); });
    connect(tab, &QyxTab::closeRequested, this, [this](QyxTab *closing) { emit closeRequested(closing->workBook()); });
}
