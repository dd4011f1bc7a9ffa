#pragma once

#include <QString>

/// A record that is stored as JSON text.
class QyxJsonObject
{
public:
    virtual ~QyxJsonObject() = default;

    virtual QString toJson() const = 0;
};
