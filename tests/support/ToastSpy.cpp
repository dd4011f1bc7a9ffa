/*
 * Swaps the toast presenter for one that records texts, and reinstates the earlier one when
 * destroyed.
 */
#include "tests/support/ToastSpy.h"

#include <utility>

ToastSpy::ToastSpy()
    : m_before(setToastPresenter([this](const QString &text, QWidget *) { m_texts.append(text); }))
{
}

ToastSpy::~ToastSpy()
{
    setToastPresenter(std::move(m_before));
}

QStringList ToastSpy::take()
{
    return std::exchange(m_texts, {});
}
