/*
 * libortax: the Ortax controller API for programs in C and other languages.
 *
 * One handle (ortax_controller) stands for one controller connection and the
 * API object behind it, with the same code the Ortax program uses: the same
 * command thread, controller models, transports, communication log, parameter
 * tree and program interpreter.
 *
 * Conventions:
 * - Every function but ortax_library_version returns a result code: 0 on
 *   success, otherwise the code the controller API gives (1..32 the
 *   controller's own error number, 4001..4099 link errors, 4100.. errors the
 *   controller models detect) or one of the library's own ORTAX_ERR_* codes
 *   below. ortax_result_text gives the text of any code.
 * - A handle that is NULL, freed or was never made gives ORTAX_ERR_BAD_HANDLE;
 *   it is never dereferenced. After ortax_disconnect a handle stays valid and
 *   its controller operations give 4006 (not connected) until it connects
 *   again.
 * - Every function may be called from any thread, on the same handle too.
 *   Controller commands are carried out one at a time in the order they
 *   arrive; while one thread waits for a motion, another can query
 *   positions, stop the axes (ortax_stop) or abort the wait (ortax_abort).
 * - Axis vectors are double[4] in the order X, Y, Z, A, in the axes' user
 *   units. Axis numbers run from 1 (X) to 4 (A); axis masks use bit 0 for X
 *   up to bit 3 for A.
 * - Texts are UTF-8. A text output takes a buffer and its size in bytes; the
 *   text is always zero-terminated. When it does not fit, it is cut at a
 *   character boundary and the call answers ORTAX_ERR_TRUNCATED (unless the
 *   operation itself failed, whose code comes first). A NULL buffer or size 0
 *   gives ORTAX_ERR_ARGUMENT.
 * - No function lets an exception or a signal escape. Nothing moves unless a
 *   motion, calibration, range measurement or program function is called.
 */
#ifndef ORTAX_H
#define ORTAX_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised when a function's meaning or signature changes. */
#define ORTAX_ABI_VERSION 1

typedef struct ortax_controller ortax_controller;

/* Result codes of the controller API used by name in this header. */
#define ORTAX_OK 0
#define ORTAX_ERR_EXCEPTION 4003     /* unexpected failure */
#define ORTAX_ERR_CONNECT 4005       /* no or a wrong answer while connecting */
#define ORTAX_ERR_NOT_CONNECTED 4006
#define ORTAX_ERR_READ 4007          /* reading from the controller failed or timed out */
#define ORTAX_ERR_WRITE 4008
#define ORTAX_ERR_ABORTED 4009       /* ortax_abort, ortax_program_stop or a disconnect ended it */

/* The library's own result codes. */
#define ORTAX_ERR_BAD_HANDLE 4901    /* NULL, freed, or not made by ortax_create */
#define ORTAX_ERR_TRUNCATED 4902     /* a text was cut to the caller's buffer */
#define ORTAX_ERR_ARGUMENT 4903      /* a NULL pointer, an axis, mask or number out of range,
                                        a line break inside a command text */
#define ORTAX_ERR_BUSY 4904          /* the handle is connecting, disconnecting or running a program */
#define ORTAX_ERR_PARAMS 4905        /* a parameter file or entry could not be used; see ortax_last_error */
#define ORTAX_ERR_PROGRAM 4906       /* a program could not be read, has syntax errors or failed
                                        while running; see ortax_last_error */

#define ORTAX_AXIS_X 1
#define ORTAX_AXIS_Y 2
#define ORTAX_AXIS_Z 4
#define ORTAX_AXIS_A 8
#define ORTAX_AXES_ALL 15

/* ---- library ---------------------------------------------------------- */

/* The library's version, for example "6.0.8.0" (a static text). */
const char* ortax_library_version(void);
/* ORTAX_ABI_VERSION of the library that is loaded. */
int32_t ortax_abi_version(void);
/* The English text of a result code ("not connected", the controller's own
   texts for 1..32, ...). */
int32_t ortax_result_text(int32_t code, char* text, size_t size);

/* ---- handle and connection -------------------------------------------- */

/* Makes a new, unconnected handle. */
int32_t ortax_create(ortax_controller** handle);
/* Ends a command that waits (as ortax_abort), disconnects and frees the
   handle. The axes are not stopped: call ortax_stop first for that. Calls
   still running on other threads end with an error; afterwards every use
   of the handle gives ORTAX_ERR_BAD_HANDLE. */
int32_t ortax_free(ortax_controller* handle);

/* Loads the API's settings file (connection, controller configuration,
   commands sent after connecting); then ortax_connect uses its connection. */
int32_t ortax_load_settings(ortax_controller* handle, const char* file);
/* Connects with the connection of the loaded settings file. */
int32_t ortax_connect(ortax_controller* handle);
/* A controller on a serial device ("/dev/ttyUSB0", a pseudo-terminal, or
   "COMn" for /dev/ttyS(n-1)); handshake non-zero for RTS/CTS. */
int32_t ortax_connect_serial(ortax_controller* handle, const char* device, int32_t baud, int32_t handshake);
/* An Ethernet controller; port 0 means the controller's 9001. */
int32_t ortax_connect_tcp(ortax_controller* handle, const char* host, int32_t port);
/* A plug-in card controller on its serial device. */
int32_t ortax_connect_card(ortax_controller* handle, const char* device);
/* The built-in demonstration controller (no hardware). */
int32_t ortax_connect_demo(ortax_controller* handle);
/* Ends a command that waits and disconnects; the axes are not stopped. */
int32_t ortax_disconnect(ortax_controller* handle);
/* *connected := 1 from connecting until the disconnect, else 0. A line that
   has died is not seen here, only in the result of the next call that talks
   to the controller (4007, 4008). */
int32_t ortax_is_connected(ortax_controller* handle, int32_t* connected);
/* Ends the command that waits now (a motion with wait, a calibration, a
   query) with ORTAX_ERR_ABORTED; 4006 when not connected. */
int32_t ortax_abort(ortax_controller* handle);
/* Time-outs in ms: an answer to a query, the end of a move, the end of a
   calibration or range measurement (the library starts with 1000, 2000000
   and 120000). */
int32_t ortax_set_timeouts(ortax_controller* handle, int32_t answer_ms, int32_t move_ms, int32_t calib_ms);

/* ---- controller information ------------------------------------------- */

int32_t ortax_version(ortax_controller* handle, char* text, size_t size);
/* The number of axes of the connected controller (1..4). */
int32_t ortax_axis_count(ortax_controller* handle, int32_t* count);
/* The controller type the connection detected (8, 9, 10: card and Ethernet
   controllers of the current generation). */
int32_t ortax_controller_type(ortax_controller* handle, int32_t* type);

/* ---- positions and motion ----------------------------------------------- */

int32_t ortax_get_pos(ortax_controller* handle, double pos[4]);
int32_t ortax_get_pos_axis(ortax_controller* handle, int32_t axis, double* pos);
/* Sets the position counters (the axes do not move). */
int32_t ortax_set_pos(ortax_controller* handle, const double pos[4]);
/* Moves the axes in `axis_mask` to `target` (absolute) or by `target`
   (relative); the other axes keep still. With `wait` non-zero the call
   returns when the motion has ended. */
int32_t ortax_move_abs(ortax_controller* handle, const double target[4], int32_t axis_mask, int32_t wait);
int32_t ortax_move_rel(ortax_controller* handle, const double distance[4], int32_t axis_mask, int32_t wait);
int32_t ortax_move_abs_axis(ortax_controller* handle, int32_t axis, double position, int32_t wait);
int32_t ortax_move_rel_axis(ortax_controller* handle, int32_t axis, double distance, int32_t wait);
/* Waits until the axes in `axis_mask` stand (timeout_ms 0: the move
   time-out); *stopped := 1 when they do. */
int32_t ortax_wait_for_stop(ortax_controller* handle, int32_t axis_mask, int32_t timeout_ms, int32_t* stopped);
/* Stops every axis at once, also while another thread waits for a motion. */
int32_t ortax_stop(ortax_controller* handle);
/* Calibration against the limit switches and the range measurement; both
   wait for their end. */
int32_t ortax_calibrate(ortax_controller* handle);
int32_t ortax_rmeasure(ortax_controller* handle);

/* ---- status -------------------------------------------------------------- */

/* The controller's status text ("OK..." or its error). */
int32_t ortax_status(ortax_controller* handle, char* text, size_t size);
/* One status letter per axis as the controller reports it ("@" standing,
   "M" moving, "F" failed, "-" no such axis, ...). */
int32_t ortax_status_axis(ortax_controller* handle, char* text, size_t size);
/* The limit switch state per axis. */
int32_t ortax_status_limit(ortax_controller* handle, char* text, size_t size);
/* The controller's current error number (0: none). */
int32_t ortax_error_number(ortax_controller* handle, int32_t* number);

/* ---- velocities, accelerations, soft limits ----------------------------- */

int32_t ortax_get_vel(ortax_controller* handle, double vel[4]);
int32_t ortax_set_vel(ortax_controller* handle, const double vel[4]);
int32_t ortax_set_vel_axis(ortax_controller* handle, int32_t axis, double vel);
int32_t ortax_get_accel(ortax_controller* handle, double accel[4]);
int32_t ortax_set_accel(ortax_controller* handle, const double accel[4]);
int32_t ortax_set_accel_axis(ortax_controller* handle, int32_t axis, double accel);
int32_t ortax_get_limit(ortax_controller* handle, int32_t axis, double* min, double* max);
int32_t ortax_set_limit(ortax_controller* handle, int32_t axis, double min, double max);

/* ---- inputs and outputs -------------------------------------------------- */

/* Inputs and outputs are numbered from 0, as the controller numbers them:
   bit k of a mask is input or output k. */
int32_t ortax_get_digital_inputs(ortax_controller* handle, int32_t* bits);
/* The extension's inputs (16 more). */
int32_t ortax_get_digital_inputs_ext(ortax_controller* handle, int32_t* bits);
/* Sets output `index` on or off: 0..15, and 16..31 for the extension's. */
int32_t ortax_set_digital_output(ortax_controller* handle, int32_t index, int32_t on);
/* Sets all outputs at once. */
int32_t ortax_set_digital_outputs(ortax_controller* handle, int32_t bits);
int32_t ortax_set_digital_outputs_ext(ortax_controller* handle, int32_t bits);
/* The raw value of analogue input `channel`. */
int32_t ortax_get_analog_input(ortax_controller* handle, int32_t channel, int32_t* value);
int32_t ortax_set_analog_output(ortax_controller* handle, int32_t channel, int32_t value);

/* ---- command texts ------------------------------------------------------- */

/* Sends `line` as it stands (a CR is added when it does not end in one; a
   CR or LF inside it gives ORTAX_ERR_ARGUMENT). With `read_reply` non-zero
   one reply line is read within `timeout_ms` (0: the answer time-out) into
   `reply`; otherwise `reply` may be NULL. */
int32_t ortax_send(ortax_controller* handle, const char* line, int32_t read_reply, int32_t timeout_ms, char* reply,
                   size_t size);

/* ---- communication log --------------------------------------------------- */

/* Writes the communication log to `file` (UTF-16, as the program's log
   files); NULL or "" ends it. */
int32_t ortax_log_file(ortax_controller* handle, const char* file);
/* Takes the log's protocol lines gathered since the last call (every command
   and reply, time-stamped), one a line, each ending in "\n". Only whole
   lines are taken; those that do not fit stay for the next call, and
   *pending (may be NULL) says how many wait. A single line longer than the
   buffer is cut (ORTAX_ERR_TRUNCATED). When more than 20000 lines gather
   between two calls, the older ones are dropped. */
int32_t ortax_log_read(ortax_controller* handle, char* text, size_t size, size_t* pending);
/* The text of the handle's last failure (the API's error line, the
   parameter tool's or the program's message); after a parameter operation
   that succeeded, its notes on the file (lines it did not take), if any. */
int32_t ortax_last_error(ortax_controller* handle, char* text, size_t size);

/* ---- parameter tree ------------------------------------------------------ */

/* A PATH is an entry's path as the path list writes it
   ("CONTROL-TLinStepAxis(x)-..."). Files are the path list files of the
   program's parameter dialog. A file that cannot be read or written, or a
   bad line, gives ORTAX_ERR_PARAMS; the controller is not written then. */
/* Reads every parameter and saves them as a path list. */
int32_t ortax_params_read(ortax_controller* handle, const char* file);
/* Loads a path list over what the controller holds and writes all of it
   (with changed_only non-zero: what differs from the controller). */
int32_t ortax_params_write(ortax_controller* handle, const char* file, int32_t changed_only);
/* The paths whose values differ between the controller and the file, one a
   line; *differ := 1 when there are any. */
int32_t ortax_params_diff(ortax_controller* handle, const char* file, int32_t* differ, char* text, size_t size);
/* The configuration as a command file (".VKControl"). */
int32_t ortax_params_export(ortax_controller* handle, const char* file);
/* An entry's value (a node: its path list lines, one a line). */
int32_t ortax_params_get(ortax_controller* handle, const char* path, char* text, size_t size);
/* Sets one entry and writes it to the controller. */
int32_t ortax_params_set(ortax_controller* handle, const char* path, const char* value);

/* ---- programs ------------------------------------------------------------ */

#define ORTAX_TEXT_STATUS 1   /* a status text of the program */
#define ORTAX_TEXT_MESSAGE 2  /* a message box's text */
#define ORTAX_TEXT_CHOICE 3   /* a yes/no question: return non-zero for yes */
#define ORTAX_TEXT_ERROR 4    /* an error box's text */

/* Called on the program's thread with each text; its return value answers a
   question (ORTAX_TEXT_CHOICE) and is ignored otherwise. Without a
   procedure texts are dropped and questions answered with yes. */
typedef int32_t (*ortax_program_proc)(void* user, int32_t kind, const char* text);

/* Runs a program of Ortax's program language (".oxp" file, or its text with
   lines separated by LF or CR LF) and returns when it has ended: 0 when it
   ended normally (its last line, Exit or Halt), ORTAX_ERR_ABORTED after
   ortax_program_stop, ORTAX_ERR_PROGRAM on syntax errors or a failed line
   (ortax_last_error gives them). One program at a time per handle. */
int32_t ortax_program_run_file(ortax_controller* handle, const char* file, ortax_program_proc proc, void* user);
int32_t ortax_program_run_text(ortax_controller* handle, const char* text, ortax_program_proc proc, void* user);
/* Stops the running program and the axes (from another thread or the
   procedure); 0 also when none runs. */
int32_t ortax_program_stop(ortax_controller* handle);

#ifdef __cplusplus
}
#endif

#endif /* ORTAX_H */
