// The number of a control's translated text. Every translatable object
// (widget, action, menu, tab page) carries it as the dynamic property "Tag";
// 0 means "not translated".
#pragma once

#include <QObject>
#include <QVariant>

namespace ortax {

inline int TagOf(const QObject* object) {
  return object ? object->property("Tag").toInt() : 0;
}

inline void SetTag(QObject* object, int tag) {
  if (object) object->setProperty("Tag", tag);
}

}  // namespace ortax
