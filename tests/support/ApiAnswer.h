#pragma once

#include "net/QyxApi.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <functional>

/// What a web API call answered, for tests that call the client directly.
struct ApiAnswer
{
    bool done = false;
    bool ok = false;
    QJsonObject reply;
    int status() const { return reply.value("status").toInt(-1); }
    QJsonObject data() const { return reply.value("data").toObject(); }
    QJsonArray list() const { return reply.value("data").toArray(); }
};

/// The callback that fills the ApiAnswer given as context.
inline void recordApiAnswer(bool ok, QJsonObject reply, void *context)
{
    auto *answer = static_cast<ApiAnswer *>(context);
    answer->done = true;
    answer->ok = ok;
    answer->reply = reply;
}

using ApiSend = std::function<void(QyxApi *, ApiCallback, void *)>;

/// One call through a client of its own, waited for.
inline ApiAnswer callApi(const ApiSend &send, int waitMs = 10000)
{
    QObject owner;
    ApiAnswer answer;
    send(apiFor(&owner), &recordApiAnswer, &answer);
    if (!QTest::qWaitFor([&] { return answer.done; }, waitMs))
        qWarning("The service did not answer");
    return answer;
}
