/* The C interface that hosts and sibling tools call. */
#ifndef QZ_H
#define QZ_H

#ifdef __cplusplus
extern "C" {
#endif

/* The process environment: error stack and diagnostics, made by the host
   and handed to every call. */
typedef struct qzenv qzenv;
/* A language session. */
typedef struct qzsession qzsession;

qzenv* qzenvcreate(void);
void qzenvdestroy(qzenv* env);
/* The newest error of the environment as one line of text, or "" when
   there is none; valid until the next call. */
const char* qzenverror(qzenv* env);

/* Starts a language session with package STANDARD; in the family of
   `parent` when one is given, named `name` when one is given. NULL on
   failure (see qzenverror). */
qzsession* qzpbuhalveccxinit(qzenv* env, qzsession* parent, const char* name);
/* Ends a session and, for a family's first session, the whole family.
   0, or the number of the first error. */
unsigned qzsessiondestroy(qzsession* session);

/* The version banner of the library, valid until the next call. */
const char* qzvbanner(void);
/* The version banner as the session reports it, valid until the next call. */
const char* qzsessionbanner(qzsession* session);

#ifdef __cplusplus
}
#endif

#endif
