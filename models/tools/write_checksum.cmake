# cmake -DGRAPH=<file> -DWEIGHTS=<file> -DOUTPUT=<file> -P write_checksum.cmake
file(SHA256 ${GRAPH} graph_digest)
file(SHA256 ${WEIGHTS} weights_digest)
file(WRITE ${OUTPUT} "${graph_digest},${weights_digest}")
