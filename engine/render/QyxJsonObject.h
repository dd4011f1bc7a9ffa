#pragma once

#include <QString>

/// A record that is stored as JSON text.
class QyxJsonObject
{
public:
    virtual ~QyxJsonObject() = default;

    /// The record as compact JSON.
    virtual QString toJson() const = 0;
};
