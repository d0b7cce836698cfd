// Settings of the vendor's managed cloud and of the embedding provider.

/** Cluster hosts of the managed cloud end with "." followed by this domain. */
export const cloud_domain = 'weaviate.cloud';
/** The managed cloud's web console: not a cluster endpoint. */
export const cloud_console_host = 'console.weaviate.cloud';
/** An example cluster REST address, with placeholders for the cluster id and region. */
export const cloud_example_url = 'https://<cluster-id>.c0.<region>.gcp.weaviate.cloud';
/** The usual prefix of the embedding provider's keys, shown in a placeholder. */
export const provider_key_prefix = 'sk-';
