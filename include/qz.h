/* The C interface that hosts and sibling tools call. */
#ifndef QZ_H
#define QZ_H

#ifdef __cplusplus
extern "C" {
#endif

/* The version banner of the library, valid until the next call. */
const char* qzvbanner(void);

#ifdef __cplusplus
}
#endif

#endif
