# The official Python client's export of a collection: every object read with its iterator (which
# continues with the cursor over gRPC), with its vector, and written as one JSON line to a file.
# Prints the number of objects and the seconds taken. Run by bench/export-1m.ts in its own virtual
# environment: python export_python.py HOST REST_PORT GRPC_PORT COLLECTION OUT_FILE
import json
import sys
import time

import weaviate

host, rest_port, grpc_port, collection, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
client = weaviate.connect_to_local(host=host, port=rest_port, grpc_port=grpc_port, skip_init_checks=True)
try:
    objects = client.collections.get(collection)
    start = time.perf_counter()
    count = 0
    with open(out, "w", encoding="utf-8") as file:
        for o in objects.iterator(include_vector=True, return_metadata=["creation_time", "last_update_time"]):
            line = {
                "class": collection, "id": str(o.uuid), "properties": o.properties, "vector": o.vector,
                "creationTime": o.metadata.creation_time, "lastUpdateTime": o.metadata.last_update_time,
            }
            file.write(json.dumps(line, default=str, separators=(",", ":")) + "\n")
            count += 1
    print(json.dumps({"count": count, "seconds": time.perf_counter() - start}))
finally:
    client.close()
