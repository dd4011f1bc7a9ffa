#include "app/QyxWorkBook.h"

#include "engine/EngineRuntime.h"
#include "engine/EngineWork.h"
#include "engine/canvas/CoreFunctionWidget.h"

#include <QVBoxLayout>
#include <QWebSocket>

QyxWorkBook::QyxWorkBook(EngineWork *work, QWebSocket *roomSocket, QWidget *parent)
    : QWidget(parent)
    , m_work(work)
    , m_socket(roomSocket)
{
    if (m_socket)
        m_socket->setParent(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins({});
    layout->addWidget(work->canvas());
}

QyxWorkBook::~QyxWorkBook()
{
    appEngineRuntime()->releaseWork(m_work);
}

bool QyxWorkBook::sendFrame(const QByteArray &frame)
{
    return m_socket && m_socket->sendBinaryMessage(frame) >= frame.size();
}
