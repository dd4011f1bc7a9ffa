/*
 * Turns layer roles into short words and back, and checks the grouping rule on that text with two
 * patterns.
 */
#include "tests/support/ClipNotation.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

/// In the order of LayerInfo::ClipMaskType.
const QString TypeLetters = QStringLiteral("-TMB");

} // namespace

ClipRoles parseClipRoles(const QString &notation)
{
    ClipRoles roles;
    for (const QString &word : notation.split(' ')) {
        // "M12" gives index 2 and group 12; a bare "-" has no digits, which toInt() reads as group
        // 0.
        const auto type = LayerInfo::ClipMaskType(TypeLetters.indexOf(word[0]));
        roles.push_back({std::to_string(roles.size()), type, word.midRef(1).toInt()});
    }
    return roles;
}

QString clipNotation(const ClipRoles &roles)
{
    QStringList words;
    for (const ClipRole &role : roles)
        words.append(TypeLetters[role.type] + (role.group != 0 ? QString::number(role.group) : QString()));
    return words.join(' ');
}

bool followsClipRule(const ClipRoles &roles)
{
    // Each word ends in a space, so one is appended below. "B1 M1 T1 " matches, "B1 T2 " does not.
    static const QRegularExpression wellFormed(R"(^(?:- |B([1-9]\d*) (?:M\1 )*T\1 )*$)");
    // Finds "B1 T1 B1 T1 ", which is well formed but uses an id twice.
    static const QRegularExpression repeatedId(R"(B(\d+) .*B\1 )");
    const QString notation = clipNotation(roles) + ' ';
    return notation.contains(wellFormed) && !notation.contains(repeatedId);
}
