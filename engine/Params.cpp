/*
 * Keeps numbers and texts by name in two separate maps and signals real changes. The setters
 * compare with the stored value, store, then emit; loading from JSON and resetting go through
 * them, so bound controls hear of those changes too. clear() alone empties the maps directly.
 */
#include "engine/Params.h"

#include <QJsonObject>

namespace {

// Also a value that can be stored, so only the `ok` flag tells a missing number from a real -1.
constexpr double MissingNumber = -1;
constexpr char NumbersKey[] = "numbers";
constexpr char StringsKey[] = "strings";

template <typename Value>
Value lookUp(const QMap<QString, Value> &values, const QString &name, const Value &missing, bool *ok)
{
    if (ok)
        *ok = values.contains(name);
    return values.value(name, missing);
}

template <typename Value>
void addMember(QJsonObject &object, const char *key, const QMap<QString, Value> &values)
{
    QJsonObject member;
    for (auto it = values.begin(); it != values.end(); ++it)
        member.insert(it.key(), it.value());
    // An empty map leaves no key at all, which fromJson() reads as a section without entries.
    if (!member.isEmpty())
        object.insert(key, member);
}

} // namespace

Params::Params(QObject *parent)
    : QObject(parent)
{
}

double Params::getF(const QString &name, bool *ok) const
{
    return lookUp(m_numbers, name, MissingNumber, ok);
}

int Params::getI(const QString &name, bool *ok) const
{
    return int(getF(name, ok));
}

QString Params::getS(const QString &name, bool *ok) const
{
    return lookUp(m_strings, name, QString(), ok);
}

void Params::setF(const QString &name, double value)
{
    bool exists = false;
    const double old = getF(name, &exists);
    if (exists && old == value)
        return;
    // Stored before the signal, so a receiver that reads the name back gets the new value.
    m_numbers.insert(name, value);
    emit changedF(name, value, old);
}

void Params::setI(const QString &name, int value)
{
    bool exists = false;
    const int old = getI(name, &exists);
    if (exists && old == value)
        return;
    m_numbers.insert(name, value);
    // The old value goes out truncated: with 3.7 stored, setI(name, 5) reports 3 as the old
    // number.
    emit changedF(name, value, old);
}

void Params::setS(const QString &name, const QString &value)
{
    bool exists = false;
    const QString old = getS(name, &exists);
    if (exists && old == value)
        return;
    m_strings.insert(name, value);
    emit changedS(name, value, old);
}

QJsonObject Params::toJson() const
{
    QJsonObject object;
    addMember(object, NumbersKey, m_numbers);
    addMember(object, StringsKey, m_strings);
    return object;
}

// Merges into what is there: names that the object lacks keep their values. A number entry of
// another type becomes 0, a text entry of another type becomes empty.
void Params::fromJson(const QJsonObject &object)
{
    const QJsonObject numbers = object.value(NumbersKey).toObject();
    for (const QString &name : numbers.keys())
        setF(name, numbers.value(name).toDouble(0));
    const QJsonObject strings = object.value(StringsKey).toObject();
    for (const QString &name : strings.keys())
        setS(name, strings.value(name).toString());
}

void Params::resetFrom(const Params &initial)
{
    // Copies, because a receiver of the signals may change either set meanwhile.
    const QMap<QString, double> numbers = initial.m_numbers;
    const QMap<QString, QString> strings = initial.m_strings;

    // keys() returns a copy, so the loop holds while setF() and its receivers change the map. The
    // names stay in the map with 0, and getF() still reports them as present.
    for (const QString &name : m_numbers.keys()) {
        if (!numbers.contains(name))
            setF(name, 0);
    }
    for (const QString &name : m_strings.keys()) {
        if (!strings.contains(name))
            setS(name, QString());
    }
    for (auto it = numbers.begin(); it != numbers.end(); ++it)
        setF(it.key(), it.value());
    for (auto it = strings.begin(); it != strings.end(); ++it)
        setS(it.key(), it.value());
}

void Params::clear()
{
    m_numbers.clear();
    m_strings.clear();
}
