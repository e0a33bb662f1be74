// Lets GoogleTest print Qt's strings readably in failure messages.
#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <ostream>

// Quotes the text so empty or space-only strings stay visible in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  // Prints as {"a", "b"}: the separator comes only before items after the first, and an empty list
  // prints {}.
  for (qsizetype i = 0; i < texts.size(); ++i) {
    *out << (i ? ", \"" : "\"") << texts[i].toStdString() << '"';
  }
  *out << '}';
}
inline void PrintTo(const QUrl& url, std::ostream* out) {
  *out << url.toString().toStdString();
}
