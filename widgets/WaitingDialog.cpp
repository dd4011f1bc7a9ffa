/*
 * Shows a busy box and runs the caller's work from a single-shot timer, so that the event loop of
 * exec() can bring the box up first. Slots connected directly to the signal run inside start(),
 * which then closes the box unless autoClose is off.
 */
#include "widgets/WaitingDialog.h"

#include "widgets/UI.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
const char DoneText[] = "完成！";
constexpr int StartDelay = 50;
constexpr int DoneShown = 500;
} // namespace

WaitingDialog::WaitingDialog(const QString &text, QWidget *parent, bool showDone, bool autoClose)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
    , m_label(new QLabel(text))
    , m_showDone(showDone)
    , m_autoClose(autoClose)
{
    appUI();
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(160, 80);
    m_label->setObjectName("lb-waiting");
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    UI::vbox(0, 0, this)->addWidget(m_label);

    m_start.setSingleShot(true);
    m_start.setInterval(StartDelay);
    connect(&m_start, &QTimer::timeout, this, &WaitingDialog::start);
    m_start.start();
}

void WaitingDialog::start()
{
    // A slot may delete the box during the emit, so the guard is tested before any member is read.
    const QPointer<WaitingDialog> self(this);
    emit go();
    // The work may have taken the box down itself.
    if (!self || !m_autoClose)
        return;
    if (m_showDone)
        finish(DoneShown);
    else
        close();
}

void WaitingDialog::finish(int ms)
{
    m_label->setText(DoneText);
    // With the box as context, the call is dropped if the box is deleted earlier.
    QTimer::singleShot(ms, this, &QWidget::close);
}

void WaitingDialog::done(int result)
{
    // A box dismissed before it started must not start the work later.
    m_start.stop();
    QDialog::done(result);
}

QString WaitingDialog::text() const
{
    return m_label->text();
}

void WaitingDialog::setText(const QString &text)
{
    m_label->setText(text);
}
