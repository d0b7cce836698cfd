// The frame of the workbench. A placeholder until the interface is built.
export function App() {
  return (
    <main class="app">
      <h1>Kestrin DB</h1>
      <p>Desktop workbench for the Weaviate vector database.</p>
    </main>
  );
}
