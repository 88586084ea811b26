#pragma once

// Darwin's <xlocale.h>, as far as libc++'s headers use it (see
// check_macros.h): libc++ includes it when targeting Darwin. The C library
// that stands in for Darwin's (Debian's arm64 glibc headers) declares locale_t
// and most functions with an explicit locale; these are Darwin's others.

#include "check_macros.h"

#include <ctype.h>
#include <locale.h>
#include <stddef.h>

// glibc defines these as macros that read the locale object; on Darwin they
// are functions, which libc++ calls with the C locale given as 0.
#undef isdigit_l
#undef isxdigit_l

NHC_EXTERN_C_BEGIN

// printf(3) and scanf(3) with an explicit locale (printf_l(3), scanf_l(3)).
int snprintf_l(char* str, size_t size, locale_t loc, const char* format, ...);
int asprintf_l(char** ret, locale_t loc, const char* format, ...);
int sscanf_l(const char* str, locale_t loc, const char* format, ...);

NHC_EXTERN_C_END
