#pragma once

#include "engine/protobuf/ActionPacking.h"

#include <QString>

#include <google/protobuf/text_format.h>

/// A message from its text form, such as `layerId: 'a' opacity: 0.5`.
template <typename Message>
Message fromText(const std::string &text)
{
    Message message;
    if (!google::protobuf::TextFormat::ParseFromString(text, &message))
        qFatal("Not a %s: %s", message.GetTypeName().c_str(), text.c_str());
    return message;
}

template <typename Message>
Any anyFromText(const std::string &text)
{
    return packMessage(fromText<Message>(text));
}

/// The text form on one line, with maps sorted and packed messages spelled out: what to compare messages by.
inline QString textOf(const google::protobuf::Message &message)
{
    google::protobuf::TextFormat::Printer printer;
    printer.SetSingleLineMode(true);
    printer.SetExpandAny(true);
    std::string text;
    printer.PrintToString(message, &text);
    return QString::fromStdString(text).trimmed().replace('"', '\'');
}

/// Gives every field, at every depth, a value that is not zero and depends on `salt`. Lists and maps get one element.
void fillEveryField(google::protobuf::Message &message, int salt = 1);
