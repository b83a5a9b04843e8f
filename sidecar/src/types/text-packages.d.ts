// Types of the text packages the atlas names topics with; neither ships its own.

declare module 'snowball-stemmers' {
  /** A Snowball stemmer for one language. */
  export interface Stemmer {
    stem(word: string): string;
  }
  /** The stemmer of `language` ('english', 'russian', ...). */
  export function newStemmer(language: string): Stemmer;
  export function algorithms(): string[];
}

declare module 'stopwords-iso' {
  /** Stop words by ISO 639-1 language code. */
  const lists: Record<string, string[]>;
  export = lists;
}
