# Prints what the build needs to know about the running interpreter, one
# "key=value" per line. Used by cmake/QevPython.cmake; stdlib only, and kept
# valid for old interpreters so that they report themselves instead of failing.
import os
import sys
import sysconfig

include = sysconfig.get_path("include") or sysconfig.get_config_var("INCLUDEPY") or ""
free_threaded = bool(sysconfig.get_config_var("Py_GIL_DISABLED"))
impl = getattr(sys, "implementation", None)
print("implementation=" + (impl.name if impl else "cpython"))
print("version=%d.%d.%d" % sys.version_info[:3])
print("major=%d" % sys.version_info[0])
print("minor=%d" % sys.version_info[1])
print("key=%d.%d%s" % (sys.version_info[0], sys.version_info[1], "t" if free_threaded else ""))
print("executable=" + os.path.realpath(sys.executable))
print("include=" + include)
print("has_header=%d" % os.path.isfile(os.path.join(include, "Python.h")))
print("ext_suffix=" + (sysconfig.get_config_var("EXT_SUFFIX") or ""))
