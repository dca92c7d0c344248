/* Calling convention and export marks shared by the interfaces of the outside
 * libraries (the codec stand-ins in this folder and, on a real installation,
 * the libraries that take their place).
 *
 * Every entry point is a plain C function with the C calling convention, so
 * the names that GetProcAddress looks up carry no decoration. A stand-in DLL
 * defines OUTSIDE_BUILDING_DLL before including its interface header so that
 * its entry points are exported; callers leave it undefined and bind the
 * functions at run time through the pointer types the headers give. */
#ifndef OUTSIDE_API_H
#define OUTSIDE_API_H

#if defined(_WIN32)
#define OUTSIDE_CALL __cdecl
#if defined(OUTSIDE_BUILDING_DLL)
#define OUTSIDE_EXPORT __declspec(dllexport)
#else
#define OUTSIDE_EXPORT
#endif
#else
#define OUTSIDE_CALL
#define OUTSIDE_EXPORT
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define OUTSIDE_I686 1
#endif

#ifdef __cplusplus
#define OUTSIDE_EXTERN_C extern "C"
#else
#define OUTSIDE_EXTERN_C
#endif

#ifdef __cplusplus
#define OUTSIDE_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define OUTSIDE_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#endif
