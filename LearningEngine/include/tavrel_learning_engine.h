/* The learning engine's C interface: one JSON request in, one JSON response out. */
#ifndef TAVREL_LEARNING_ENGINE_H
#define TAVREL_LEARNING_ENGINE_H

#include <stdint.h>

#if defined(TAVREL_ENGINE_BUILDING)
#define TAVREL_ENGINE_API __attribute__((visibility("default")))
#else
#define TAVREL_ENGINE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Buffers the engine returns are malloc'd, so release them through
   tavrel_learning_engine_buffer_free. A call given one aborts if len exceeds capacity, or if data
   is null while either is non-zero. */
typedef struct EngineBuffer {
    uint64_t capacity;
    uint64_t len;
    uint8_t *data;
} EngineBuffer;

/* A borrowed view: tavrel_learning_engine_buffer_from_bytes copies the bytes and leaves the
   original with the caller. */
typedef struct EngineBytes {
    int32_t len;
    const uint8_t *data;
} EngineBytes;

typedef struct EngineCallStatus {
    /* 0 on success, 2 on abort; error_buf then holds the message, or stays empty if that could not
       be allocated. */
    int8_t code;
    EngineBuffer error_buf;
} EngineCallStatus;

/* Frees request_json after reading it, so the caller must not use or release it again. */
TAVREL_ENGINE_API EngineBuffer tavrel_learning_engine_execute_learning_engine_json(EngineBuffer request_json,
                                                                                   EngineCallStatus *status);
TAVREL_ENGINE_API EngineBuffer tavrel_learning_engine_learning_engine_version(EngineCallStatus *status);
TAVREL_ENGINE_API EngineBuffer tavrel_learning_engine_buffer_from_bytes(EngineBytes bytes, EngineCallStatus *status);
TAVREL_ENGINE_API void tavrel_learning_engine_buffer_free(EngineBuffer buf, EngineCallStatus *status);
TAVREL_ENGINE_API EngineBuffer tavrel_learning_engine_buffer_alloc(uint64_t len, EngineCallStatus *status);
/* With len 10 and capacity 16, 4 more returns buf unchanged; 10 more reallocates to capacity 20,
   and the old data pointer is dead. */
TAVREL_ENGINE_API EngineBuffer tavrel_learning_engine_buffer_reserve(EngineBuffer buf, uint64_t additional,
                                                                     EngineCallStatus *status);
TAVREL_ENGINE_API uint32_t tavrel_learning_engine_contract_version(void);
TAVREL_ENGINE_API uint16_t tavrel_learning_engine_checksum_execute_learning_engine_json(void);
TAVREL_ENGINE_API uint16_t tavrel_learning_engine_checksum_learning_engine_version(void);

#ifdef __cplusplus
}
#endif

#endif
