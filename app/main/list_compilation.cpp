/*
 * Adds the host path named by `caption` under the compilation's "ROOT", passing it through the
 * local file-name encoding. On failure, when `error` is non-null, the fault kind is turned into a
 * translated message.
 */
#include "main/list_compilation.h"

#include <QFile>
#include <QObject>

#include "compilation/host_paths.h"

namespace melvaro {

bool AddListedPath(TCompilation& compilation, const QString& caption, QString* error) {
  THostPathFault fault;
  if (InsertHostPath(compilation, QFile::encodeName(caption).toStdString(), "ROOT", &fault))
    return true;
  if (error) {
    const QString path = QFile::decodeName(QByteArray::fromStdString(fault.path));
    // Missing reports the caption as given. The other kinds report the fault's own path, decoded
    // back from the local encoding.
    switch (fault.kind) {
      case THostPathFault::Missing:
        *error = QObject::tr("%1 does not exist").arg(caption);
        break;
      case THostPathFault::DiscFolder:
        *error = QObject::tr("Cannot create the disc folder %1").arg(path);
        break;
      case THostPathFault::None:
      case THostPathFault::NotAdded:
        *error = QObject::tr("Cannot add %1").arg(path);
        break;
    }
  }
  return false;
}

}  // namespace melvaro
