/* The C interface that hosts and sibling tools call. */
#ifndef QZ_H
#define QZ_H

#include <stddef.h>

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

/* --- The interpreter of a session (the terminal host's calls). --- */

/* Registers the built-in packages that exist (TEXT_IO, DEBUG). 0, or the
   number of the error. */
unsigned qzsessionpackages(qzsession* session);
/* Registers the Java packages QNT_JAVA and JNI in a session whose
   built-in packages are registered; Java itself starts on their first
   call. 0, or the number of the error. */
unsigned qzsessionjava(qzsession* session);
/* Logs the session on with a connect string ("/" for the operating-system
   user on the default database). 0, or the number of the error (see
   qzenverror). */
unsigned qzsessionlogon(qzenv* env, qzsession* session, const char* connect);
/* Hands one line (with its line end) to the interpreter: 0 done, 1 failed,
   2 the statement is incomplete (send the next line with newInput 0), 3
   quit. Errors of a failed line are printed and cleared. */
int qzinterpret(qzsession* session, const char* line, int newInput);
/* Whether a line typed outside a statement is blank or a comment only; such
   a line does nothing and changes no status. */
int qznostatus(const char* line);
/* The host's reader of further lines while stored code stands stopped in
   the database under a line being interpreted (server-side debugging): it
   shows the prompt and returns the next line without its line end, valid
   until its next call, null at the end of input, or qzinputdropped() when
   the user dropped the pending input there (Ctrl-C at the prompt): the
   statement being collected is dropped and the stop stays. */
typedef const char* (*qzlinereader)(void* data, const char* prompt);
void qzsetlinereader(qzsession* session, qzlinereader reader, void* data);
const char* qzinputdropped(void);
/* The host's reader of answers to the session's questions (confirmations):
   it shows the question and returns the answer line without its line end,
   valid until its next call, or null at the end of input. An answer that
   begins with "y" or "Y" is yes. `fallback` (1 yes, 0 no) is the answer a
   script gets when its next line is no answer (see qzanswerof): the host
   keeps that line for its next read and answers with the fallback. Without
   a reader questions are asked on the console. */
typedef const char* (*qzconfirmreader)(void* data, const char* question, int fallback);
void qzsetconfirmreader(qzsession* session, qzconfirmreader reader, void* data);
/* Whether a line answers a question: 1 for y or yes, 0 for n or no (in any
   case, blanks around it ignored), -1 for any other line. */
int qzanswerof(const char* line);
/* How a script's answer given by `fallback` is shown after the question,
   with the reason it was given. */
const char* qzscriptanswer(int fallback);
/* Nonzero: messages written to standard output stay in its buffer until
   the host flushes it (a message flushes it when the last flush is a fifth
   of a second old); 0 writes each message through and flushes what was
   held. For a host that already has its next input in hand. */
void qzholdoutput(int hold);
/* Runs a command file as .INPUT does; the result of its last line. */
int qzinputfile(qzsession* session, const char* file);
/* The prompt: "Halvec> ", or the run prompt while runs are suspended. */
const char* qzprompt(qzsession* session);
/* The continuation prompt for the prompt given. */
const char* qzcontinuationprompt(const char* prompt);
/* The text as it may be echoed, logged or kept in history (a connect
   string's password and the password after IDENTIFIED BY hidden); valid
   until the next call. */
const char* qzmask(const char* text);
/* A line typed at the prompt as history may keep it: masked as qzmask
   does, with what the statement's earlier lines left open when newInput is
   0 (a password on a line of its own). Valid until the next call. */
const char* qzmasktyped(qzsession* session, const char* line, int newInput);
/* Whether the connect string holds no password and names a user. */
int qzneedspassword(const char* connect);

/* A secret text (a connect string with its password) in guarded memory,
   wiped when it is freed. */
typedef struct qzsecret qzsecret;
/* Moves a program argument that holds a connect string into a secret and
   wipes the argument, so the process's command line never shows it. */
qzsecret* qzsecrettake(char* argument);
/* A secret holding a copy of the text; the caller wipes its own. */
qzsecret* qzsecretmake(const char* text, size_t length);
/* The secret's text, ending in a NUL; valid until the secret is freed. */
const char* qzsecrettext(const qzsecret* secret);
/* Wipes and frees a secret; null does nothing. */
void qzsecretfree(qzsecret* secret);
/* Wipes bytes that held a secret. */
void qzwipe(void* bytes, size_t size);
/* Runs a program's body on a stack wiped below main first, so that no copy
   of its arguments (a password) that start-up code left there survives.
   main returns qzrunwiped(argc, argv, body). */
int qzrunwiped(int argc, char** argv, int (*body)(int, char**));
/* Asks the running program to pause at its next statement; safe in a
   signal handler. */
void qzpause(void);
/* Takes a pause request no run consumed: 1 when there was one. */
int qzpausetaken(void);
/* Makes the session a debugger server: a Java debugger front end may
   attach through the loopback address and the one-time token written to
   standard error; returns when one has attached (0), or 1 with the reason
   in qzenverror. */
int qzdebugserverstart(qzenv* env, qzsession* session);
/* Ends the debugger server of the session (nothing when there is none). */
void qzdebugserverstop(qzenv* env, qzsession* session);

/* --- Database sessions the host registers for server-side debugging. --- */

/* A database session as the library's database layer keeps it. */
typedef struct qzdbsession qzdbsession;
/* The database session of the session's main connection, NULL while the
   session is not connected; valid until that connection ends. */
qzdbsession* qzsessiondatabase(qzsession* session);
/* Registers a database session for server-side debugging by the session.
   While a remote debugger in server mode is active (qzdebugserverstart),
   the session's debug connection is attached to it and the stored code it
   runs stops for that debugger; otherwise it is only registered. A session
   registered already keeps its one registration. Unregister it before it
   ends. 0, or the number of the error (see qzenverror). */
unsigned qzpseregister(qzenv* env, qzsession* session, qzdbsession* database);
/* Detaches the debug connection from a registered database session and
   forgets it; nothing for one not registered. 0, or the number of the
   error. */
unsigned qzpseunregister(qzenv* env, qzsession* session, qzdbsession* database);
/* Attaches the session's debug connection again to the debug session of
   that id (at most 100 characters), one the host kept. A refusal shows the
   server's messages through the session's message output. 0, or the number
   of the error. */
unsigned qzpprreattach(qzenv* env, qzsession* session, const char* id);
/* For hosts that call it when they end a debug connection of their own:
   does nothing and answers 0. */
int qzpprdisconnect(qzenv* env, qzsession* session);

/* --- Source conversion from language version 1, without windows. --- */

typedef struct qzconversion {
  const char* library; /* the library file to convert */
  const char* log;     /* the log file; NULL: the library's name in lower
                          case in the working folder; ".hvg" is added to a
                          name without extension */
  int append;          /* append to the log instead of replacing it */
  int reportOnly;      /* apply nothing, log every item as skipped */
  const char* saveAs;  /* write the converted library to this new file;
                          NULL: nowhere (the original is never written) */
} qzconversion;

/* Converts the version-1 units of a library in batch and writes the log;
   its path goes to logPath (logPathSize bytes, cut to fit). The result: 0
   nothing applied and no messages, 1 compile messages remain and nothing
   was applied, 2 changes applied and no messages, 3 changes applied and
   messages remain, 4 failed (see qzenverror). */
int qzzcxbatchconvert(qzenv* env, qzsession* session, const qzconversion* how, char* logPath,
                      unsigned logPathSize);

#ifdef __cplusplus
}
#endif

#endif
