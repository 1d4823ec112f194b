# The hardening Debian builds its packages with (dpkg-buildflags with hardening=+all): checked
# buffer functions, stack protector, format string checks, read-only relocations bound at
# start, position-independent executables. On for the optimised builds the packages come from
# (Release, RelWithDebInfo, MinSizeRel); the sanitizer and fuzz trees have their own
# instrumentation instead. scripts/package-check.sh has lintian fail on a missing one.

option(IMQ_HARDENING "Build with Debian's hardening flags (optimised builds)" ON)

if(IMQ_HARDENING AND NOT IMQ_SANITIZE AND NOT IMQ_FUZZ)
  # Executables are linked as PIE too, not only compiled as position-independent code.
  include(CheckPIESupported)
  check_pie_supported()
  set(imq_optimised "$<NOT:$<CONFIG:Debug>>")
  # _FORTIFY_SOURCE needs the optimiser; a build type that sets it otherwise is respected.
  add_compile_options(
    -fstack-protector-strong -Wformat -Werror=format-security
    "$<${imq_optimised}:-U_FORTIFY_SOURCE>" "$<${imq_optimised}:-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
