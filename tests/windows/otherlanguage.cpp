// A program whose version information has a string table other than 040904E4 only.
int main()
{
    return 0;
}
