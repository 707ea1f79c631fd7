/*
 * Maps errno values to failure kinds: 0 gives the default kUnknown, and only an unlisted number is
 * kept, as kOther's code.
 */
#include <cerrno>

#include "file_system.h"

namespace kresp {

FileFailure FailureOfErrno(int error) {
  switch (error) {
    case 0: return {};
    case ENOENT:
    case ENOTDIR: return {FileFailureKind::kNoSuchFile};
    case EACCES:
    case EPERM:
    case EROFS: return {FileFailureKind::kPermissionDenied};
    case EISDIR: return {FileFailureKind::kIsFolder};
    default: return {FileFailureKind::kOther, error};
  }
}

}  // namespace kresp
