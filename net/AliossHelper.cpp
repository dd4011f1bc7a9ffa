#include "net/AliossHelper.h"

#include <QDate>

AliossHelper::AliossHelper(const QString &, const QString &, const QString &, QObject *parent)
    : QObject(parent)
{
}

AliossHelper::~AliossHelper() = default;

bool AliossHelper::upload(const QString &, const QString &)
{
    return false;
}

QString AliossHelper::objectKey(const QString &prefix, const QString &name)
{
    return prefix + QDate::currentDate().toString("yyyy/MM/dd/") + name;
}
