# The official Python client's import of the benchmark's CSV: the file read with the csv module and
# sent with the client's dynamic batch (over gRPC), into a collection of the same properties as the page's.
# Prints one JSON line: the milliseconds from opening the file to the end of the batch, and the failures.
import csv
import json
import sys
import time

import weaviate
from weaviate.classes.config import DataType, Property

rest_port, grpc_port, path, name = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], sys.argv[4]
client = weaviate.connect_to_local(host="127.0.0.1", port=rest_port, grpc_port=grpc_port, skip_init_checks=True)
try:
    with open(path, newline="", encoding="utf-8") as source:
        header = next(csv.reader(source))
    client.collections.create(name, properties=[Property(name=column, data_type=DataType.TEXT) for column in header])
    collection = client.collections.get(name)
    start = time.perf_counter()
    with open(path, newline="", encoding="utf-8") as source:
        with collection.batch.dynamic() as batch:
            for row in csv.DictReader(source):
                batch.add_object(properties=row)
    ms = (time.perf_counter() - start) * 1000
    print(json.dumps({"ms": ms, "failed": len(collection.batch.failed_objects)}))
finally:
    client.close()
