#include "services/Toast.h"

#include <QDebug>

namespace {

ToastPresenter &presenter()
{
    static ToastPresenter installed;
    return installed;
}

} // namespace

void showToast(const QString &text, QWidget *parent)
{
    if (const ToastPresenter &show = presenter())
        show(text, parent);
    else
        qDebug().noquote() << "toast:" << text;
}

ToastPresenter setToastPresenter(ToastPresenter replacement)
{
    return std::exchange(presenter(), std::move(replacement));
}
